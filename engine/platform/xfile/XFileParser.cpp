// XFileParser: builds the data objects of an X file from its tokens and its templates.
#include "engine/platform/xfile/XFileParser.h"

#include "runtime/Errors.h"
#include "runtime/LoadBudget.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace qx::xfile {

namespace {

// Beside its names: an object, its owner's control block and its entry among the named objects.
constexpr uint64_t kObjectBytes = sizeof(XDataObject) + 128;

// Packed data is charged as it is appended.
void append(std::vector<uint8_t>& out, const void* bytes, size_t n)
{
    // The bytes are charged before they are appended.
    rt::chargeLoad(n, 1);
    const auto* b = static_cast<const uint8_t*>(bytes);
    out.insert(out.end(), b, b + n);
}

// An integer member's value; a float written where an integer belongs is taken when it is whole.
int64_t integerValue(const Token& t)
{
    if (t.kind != TokenKind::Integer && t.kind != TokenKind::Float) throw rt::FormatError("a number expected");
    // The accepted range covers both signed and unsigned 32-bit values. A whole float such as 3.0
    // is taken as 3, while 3.5 is refused.
    if (t.number != std::floor(t.number) || t.number < -2147483648.0 || t.number > 4294967295.0)
        throw rt::FormatError("an integer expected, not " + std::string(t.text()));
    return int64_t(t.number);
}

} // namespace

// The read allowance caps the struct and member reads at four per token plus 4096. For example,
// 1000 tokens allow 8096 reads.
XFileParser::XFileParser(const std::vector<Token>& tokens)
    : in_(tokens), templates_(XTemplateSet::standard()), readsLeft_(uint64_t(tokens.size()) * 4 + 4096)
{
}

std::vector<std::shared_ptr<XDataObject>> XFileParser::parse()
{
    std::vector<std::shared_ptr<XDataObject>> objects;
    // Templates take effect from the point of their declaration onward. Objects of unknown
    // templates come back null and are dropped.
    while (!in_.atEnd()) {
        if (in_.isPunct(';') || in_.isPunct(',')) {
            in_.skipSeparators();
            continue;
        }
        const Token& t = in_.peek();
        if (t.kind == TokenKind::Name && t.text() == "template") {
            in_.next();
            templates_.declare(in_);
            continue;
        }
        if (auto object = readObject(0)) objects.push_back(std::move(object));
    }
    // References are resolved only after the whole file is read, so a reference may name an object
    // that comes later.
    for (const auto& object : objects) resolve(*object, 0);
    return objects;
}

// "Template [name] [guid] { members children }"; an object of an unknown template is passed over whole.
std::shared_ptr<XDataObject> XFileParser::readObject(int depth)
{
    if (depth > kMaxDepth) throw rt::FormatError("objects nest too deeply");
    const Token& head = in_.next();
    if (head.kind != TokenKind::Name) throw rt::FormatError("a template name expected at the start of an object");
    const std::string templateName(head.text());
    rt::chargeLoad(1, kObjectBytes + 2 * head.size);
    auto object = std::make_shared<XDataObject>();
    const Token& second = in_.peek();
    // Any token other than punctuation or a GUID is taken as the object's name.
    if (second.kind != TokenKind::Punct && second.kind != TokenKind::Guid) {
        rt::chargeLoad(2, second.size); // the name and its key among the named objects
        object->name_ = std::string(in_.next().text());
    }
    in_.skipGuid();
    in_.expect('{', "after an object's name");
    const XTemplate* t = templates_.find(templateName);
    // An unknown template's body is skipped by brace counting. Its object and name are discarded,
    // so references to it stay unresolved.
    if (t == nullptr) {
        skipObjectBody();
        return nullptr;
    }
    object->declaredName_ = t->name;
    object->reportedName_ = t->reportedName;
    readStruct(*object, *t, depth);
    readChildren(*object, depth);
    // With duplicate names, emplace keeps the first object read.
    if (!object->name_.empty()) named_.emplace(object->name_, object);
    return object;
}

void XFileParser::readChildren(XDataObject& object, int depth)
{
    for (;;) {
        in_.skipSeparators();
        if (in_.accept('}')) return;
        // In a reference, both the name and the GUID are optional. A reference with no name can
        // never resolve and keeps a null object.
        if (in_.accept('{')) {
            XChild ref;
            ref.reference = true;
            if (in_.peek().kind != TokenKind::Punct && in_.peek().kind != TokenKind::Guid)
                ref.referenceName = std::string(in_.next().text());
            in_.skipGuid();
            in_.expect('}', "after a reference");
            rt::chargeLoad(1, sizeof(XChild) + ref.referenceName.size());
            object.children_.push_back(std::move(ref));
            continue;
        }
        if (auto child = readObject(depth + 1)) {
            rt::chargeLoad(1, sizeof(XChild));
            XChild c;
            // `object` aliases the pointer owned by `nested`.
            c.object = child.get();
            c.nested = std::move(child);
            object.children_.push_back(std::move(c));
        }
    }
}

void XFileParser::readStruct(XDataObject& object, const XTemplate& t, int depth)
{
    if (depth > kMaxDepth) throw rt::FormatError("templates nest too deeply");
    spendRead();
    // `values` is local to this struct, so an array dimension can name only an earlier scalar
    // member of the same template.
    Values values;
    for (const XMember& m : t.members) {
        spendRead();
        uint32_t scalar = 0;
        readMember(object, m, values, depth, &scalar);
        if (m.dimensions.empty() && m.type != XType::Struct && m.type != XType::String) values[m.name] = scalar;
    }
}

uint64_t XFileParser::elementCount(const XMember& m, const Values& values) const
{
    uint64_t count = 1;
    for (const XDimension& d : m.dimensions) {
        uint64_t n = d.constant;
        if (!d.member.empty()) {
            const auto it = values.find(d.member);
            if (it == values.end()) throw rt::FormatError("the array size " + d.member + " is no earlier member");
            n = it->second;
        }
        count *= n;
        // Each element takes at least one token, so more elements than tokens left cannot be there.
        if (count > in_.remaining() && n != 0) throw rt::FormatError("an array count passes the end of the file");
    }
    return count;
}

void XFileParser::spendRead()
{
    // Each struct and member read spends one unit of the allowance, which bounds templates whose
    // members consume few or no tokens.
    if (readsLeft_ == 0) throw rt::FormatError("the templates need more data than the file holds");
    --readsLeft_;
}

void XFileParser::readMember(XDataObject& object, const XMember& m, const Values& values, int depth,
    uint32_t* scalar)
{
    const uint64_t count = m.dimensions.empty() ? 1 : elementCount(m, values);
    const XTemplate* sub = nullptr;
    if (m.type == XType::Struct) {
        // The member template is looked up once, and each of its elements then nests one level
        // deeper.
        sub = templates_.find(m.structName);
        if (sub == nullptr) throw rt::FormatError("the member type " + m.structName + " is no template");
    }
    for (uint64_t k = 0; k < count; ++k) {
        if (sub != nullptr) {
            readStruct(object, *sub, depth + 1);
        } else {
            readValue(object, m.type, scalar);
        }
    }
}

void XFileParser::readValue(XDataObject& object, XType type, uint32_t* scalar)
{
    // Separators are skipped before every value, so ';' and ',' between list items are accepted
    // anywhere.
    in_.skipSeparators();
    const Token& t = in_.next();
    std::vector<uint8_t>& out = object.data_;
    switch (type) {
    case XType::String: {
        // A bare name is accepted as a string. The data holds only the string's index into
        // strings_.
        if (t.kind != TokenKind::String && t.kind != TokenKind::Name) throw rt::FormatError("a string expected");
        if (object.strings_.size() >= std::numeric_limits<uint32_t>::max()) throw rt::FormatError("too many strings");
        const uint32_t index = uint32_t(object.strings_.size());
        rt::chargeLoad(1, sizeof(std::string) + t.size);
        object.strings_.emplace_back(t.text());
        append(out, &index, 4);
        return;
    }
    case XType::Float: {
        if (t.kind != TokenKind::Integer && t.kind != TokenKind::Float) throw rt::FormatError("a number expected");
        // Numbers are clamped to ±3.4e38 so that the conversion to float stays finite.
        const float f = float(std::fmax(std::fmin(t.number, 3.4e38), -3.4e38));
        append(out, &f, 4);
        return;
    }
    case XType::Double: {
        if (t.kind != TokenKind::Integer && t.kind != TokenKind::Float) throw rt::FormatError("a number expected");
        append(out, &t.number, 8);
        return;
    }
    default: break;
    }
    const int64_t v = integerValue(t);
    const uint32_t u = uint32_t(v);
    *scalar = u;
    const uint32_t size = packedSize(type);
    // packedSize bytes of the low end are written. For example, -1 as a WORD packs FF FF.
    append(out, &u, size); // little-endian: the low bytes come first
}

void XFileParser::skipObjectBody()
{
    // The count starts at 1 for the '{' the caller has already consumed.
    int open = 1;
    while (open > 0) {
        const Token& t = in_.next();
        if (t.kind != TokenKind::Punct) continue;
        if (t.punct == '{') ++open;
        if (t.punct == '}') --open;
    }
}

void XFileParser::resolve(XDataObject& object, int depth)
{
    // Recursion follows only nested children and never references, so a reference that names an
    // ancestor cannot cause a loop.
    for (XChild& c : object.children_) {
        if (c.reference) {
            const auto it = named_.find(c.referenceName);
            if (it != named_.end()) c.object = it->second.get();
        } else if (c.nested) {
            resolve(*c.nested, depth + 1);
        }
    }
}

} // namespace qx::xfile
