// The toolbar's pictures, compiled into the program from editor/resources/toolbar.
#include "editor/shell/ToolbarImages.h"

#include <QFile>
#include <QPixmap>
#include <QString>

// The resources live in a static library: named once so the linker keeps them.
static void loadToolbarResources()
{
    static const bool loaded = [] {
        Q_INIT_RESOURCE(toolbar);
        return true;
    }();
    (void)loaded;
}

namespace ToolbarImages {

QIcon Icon(const std::string& key)
{
    loadToolbarResources();
    const QString base = ":/toolbar/" + QString::fromStdString(key);
    if (key.empty() || !QFile::exists(base + ".png")) return {};
    QIcon icon;
    icon.addPixmap(QPixmap(base + ".png"), QIcon::Normal);
    icon.addPixmap(QPixmap(base + "_dis.png"), QIcon::Disabled);
    return icon;
}

} // namespace ToolbarImages
