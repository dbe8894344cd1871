// WriteName: the names rule for a name a writer writes: the folder it lies in, held, and its entry's name.
#pragma once

#include "engine/names/NameRule.h"
#include "runtime/WriteTarget.h"

#include <string>

namespace qx {

// Where a writer writes the client's name (a screenshot, a saved texture, mesh, terrain data, QXO file, graph,
// light map, the debug log, an INI file, Ridgeloft's documents): its folders reached as readers reach a client's
// folders (NameRule: "\" is "/", drives in front name the current folder, "." and empty parts go; on disk each
// part as spelt, else the byte-order first entry equal but for ASCII case, ".." as the system takes it), the
// folder held. Its last part: the entry spelt so when something is there, else the byte-order first entry equal
// to it but for ASCII case, else a new file spelt as given. What stands there is not looked at further: the
// writer refuses what is no regular file and replaces a link. A target without a folder (none reached, a name
// the rule refuses or one naming nothing) says why, naming the file as given.
rt::WriteTarget nameForWrite(const std::string& name);
// The same for a name already ruled (ruleName with NameOrigin::Client), for a caller that also needs the ruling.
rt::WriteTarget nameForWrite(const RuledName& ruled, const std::string& name);

} // namespace qx
