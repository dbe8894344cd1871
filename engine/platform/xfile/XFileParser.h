// XFileParser: builds the data objects of an X file from its tokens and its templates.
#pragma once

#include "engine/platform/xfile/XDataObject.h"
#include "engine/platform/xfile/XFileTokens.h"
#include "engine/platform/xfile/XTemplate.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qx::xfile {

class XFileParser {
public:
    // Deeper nesting of objects or of templates in templates is refused (a guard for the stack).
    static constexpr int kMaxDepth = 200;

    explicit XFileParser(const std::vector<Token>& tokens);

    // Every top-level data object in file order, references resolved by name. Throws rt::FormatError.
    std::vector<std::shared_ptr<XDataObject>> parse();

private:
    using Values = std::map<std::string, uint32_t>;

    std::shared_ptr<XDataObject> readObject(int depth);
    void readChildren(XDataObject& object, int depth);
    void readStruct(XDataObject& object, const XTemplate& t, int depth);
    void readMember(XDataObject& object, const XMember& m, const Values& values, int depth, uint32_t* scalar);
    void readValue(XDataObject& object, XType type, uint32_t* scalar);
    uint64_t elementCount(const XMember& m, const Values& values) const;
    void spendRead();
    void skipObjectBody();
    void resolve(XDataObject& object, int depth);

    TokenCursor in_;
    XTemplateSet templates_;
    std::map<std::string, std::shared_ptr<XDataObject>> named_;
    // Reads of a template or of a member left: nested empty templates, or members that take no token (arrays of
    // size 0), could otherwise multiply into endless work. Real files read at most four per token (Boolean2d).
    uint64_t readsLeft_ = 0;
};

} // namespace qx::xfile
