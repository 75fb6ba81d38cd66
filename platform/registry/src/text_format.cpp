// Reading and writing the registry file's text format.
//
// Every name and text goes into the file through appendQuoted(), which escapes everything that
// could end a line, end a string or break UTF-8, so no user text can forge a section or a value.
#include "text_format.h"

#include <charconv>

namespace registry::detail {

namespace {

// Lowercase digits are shared by every hex writer in this file, while the readers accept either
// case, so a hand-typed "FF" still parses.
constexpr char kHexDigits[] = "0123456789abcdef";

struct TypeName {
    ValueType type;
    std::string_view name;
};

// One table serves both directions: typeName() uses it to write, and parseValueLine() searches it
// to read, so a type left out here can be neither written nor read; Binary is spelled "hex".
constexpr TypeName kTypeNames[] = {
    {ValueType::Sz, "sz"},
    {ValueType::ExpandSz, "expand_sz"},
    {ValueType::MultiSz, "multi_sz"},
    {ValueType::Dword, "dword"},
    {ValueType::DwordBigEndian, "dword_be"},
    {ValueType::Binary, "hex"},
};

// The order matters: index r names tree.hives[r], both when writeRegistryText() builds paths and
// when parseSection() picks the hive.
constexpr std::string_view kRootNames[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"};

// Returns an empty view for a type not in kTypeNames, such as None.
std::string_view typeName(ValueType type)
{
    for (const TypeName& t : kTypeNames)
        if (t.type == type) return t.name;
    return {};
}

// Length of the well-formed UTF-8 sequence at text[i] (2 to 4), or 0 when the bytes there are not
// one (stray continuation byte, overlong form, surrogate, beyond U+10FFFF, cut short).
size_t utf8SequenceLength(std::string_view text, size_t i)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    size_t len = 0;
    // These bounds limit the second byte, and the lead byte narrows them: E0 needs A0..BF to
    // reject overlong forms, ED stops at 9F to exclude surrogates, F0 needs 90 or more to reject
    // overlong forms, and F4 stops at 8F to stay at or below U+10FFFF.
    unsigned char lo = 0x80;
    unsigned char hi = 0xbf;
    // C0, C1 and F5..FF fall to the final else, since they could only start overlong or
    // out-of-range forms. For example, C3 A9 ("é") gives 2.
    if (c >= 0xc2 && c <= 0xdf) {
        len = 2;
    } else if (c >= 0xe0 && c <= 0xef) {
        len = 3;
        if (c == 0xe0)
            lo = 0xa0;
        else if (c == 0xed)
            hi = 0x9f;
    } else if (c >= 0xf0 && c <= 0xf4) {
        len = 4;
        if (c == 0xf0)
            lo = 0x90;
        else if (c == 0xf4)
            hi = 0x8f;
    } else {
        return 0;
    }
    // The length is checked before any continuation byte is read, so a sequence cut short at the
    // end of the text returns 0 instead of reading past it.
    if (i + len > text.size()) return 0;
    if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
    for (size_t k = 2; k < len; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xbf) return 0;
    return len;
}

// Characters that some tools take as line breaks or that are invisible controls: written as byte
// escapes so the file reads the same in any editor or diff.
bool isTroublesomeCodePoint(std::string_view seq)
{
    // seq is already a valid sequence, so its second byte is at least 0x80; with lead C2, this
    // test selects U+0080..U+009F.
    if (seq.size() == 2 && static_cast<unsigned char>(seq[0]) == 0xc2 && static_cast<unsigned char>(seq[1]) < 0xa0)
        return true; // C1 controls, NEL among them
    return seq == "\xe2\x80\xa8" || seq == "\xe2\x80\xa9"; // line and paragraph separators
}

// Always writes four characters, high nibble first: 0x1b becomes \x1b.
void appendByteEscape(std::string& out, unsigned char c)
{
    out += "\\x";
    out += kHexDigits[c >> 4];
    out += kHexDigits[c & 0xf];
}

// A key name is written bare when that reads back unchanged; otherwise quoted.
bool keyNameNeedsQuotes(std::string_view name)
{
    // An empty name, or one with a space at either end, is always quoted.
    if (name.empty() || name.front() == ' ' || name.back() == ' ') return true;
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        // A bare name would be cut at '"', ']' or '\' by parseSection()'s takeUntilAny(), and
        // control bytes must be escaped, so any of these forces quotes.
        if (c == '"' || c == '[' || c == ']' || c == '\\' || c < 0x20 || c == 0x7f) return true;
        if (c >= 0x80) {
            const size_t len = utf8SequenceLength(name, i);
            // Invalid UTF-8 or a troublesome code point forces quotes, so that appendQuoted() can
            // write it as byte escapes.
            if (len == 0 || isTroublesomeCodePoint(name.substr(i, len))) return true;
            // Skips the continuation bytes; the loop's ++i then lands on the next sequence.
            i += len - 1;
        }
    }
    return false;
}

void appendKeyName(std::string& out, std::string_view name)
{
    if (keyNameNeedsQuotes(name))
        appendQuoted(out, name);
    else
        out += name;
}

// Always writes eight digits, most significant first, which matches parseData()'s demand for
// exactly eight: 0x2a gives 0000002a.
void appendHex32(std::string& out, uint32_t n)
{
    for (int shift = 28; shift >= 0; shift -= 4)
        out += kHexDigits[(n >> shift) & 0xf];
}

// Writes only "type:data"; appendKey() writes the name and '='. MultiSz comes out as ["a", "b"]
// and Binary as 01,ff.
void appendValue(std::string& out, const Value& v)
{
    out += typeName(v.type);
    out += ':';
    switch (v.type) {
    case ValueType::Sz:
    case ValueType::ExpandSz:
        appendQuoted(out, v.text);
        break;
    case ValueType::MultiSz:
        out += '[';
        for (size_t i = 0; i < v.strings.size(); ++i) {
            if (i) out += ", ";
            appendQuoted(out, v.strings[i]);
        }
        out += ']';
        break;
    case ValueType::Dword:
    case ValueType::DwordBigEndian:
        appendHex32(out, v.number);
        break;
    case ValueType::Binary:
        for (size_t i = 0; i < v.bytes.size(); ++i) {
            if (i) out += ',';
            out += kHexDigits[v.bytes[i] >> 4];
            out += kHexDigits[v.bytes[i] & 0xf];
        }
        break;
    case ValueType::None:
        break;
    }
}

// Collects the text and hands it on in pieces, so a large registry is never held twice.
class ChunkWriter {
public:
    // Keeps a reference to sink, so the sink must outlive the writer; writeRegistryText() holds
    // both within one call.
    explicit ChunkWriter(const std::function<bool(std::string_view)>& sink)
        : m_sink(sink)
    {
    }

    std::string& text() { return m_text; }
    bool ok() const { return m_ok; }
    void flushIfFull()
    {
        // This is a threshold, not a cap: appendKey() calls it only after a whole value line, so a
        // chunk can exceed 64 KiB by one line.
        if (m_text.size() >= kChunk) flush();
    }
    bool flush()
    {
        // Once the sink returns false, m_ok stays false and later calls skip the sink, but the
        // text is still cleared so memory doesn't grow.
        if (m_ok && !m_text.empty()) m_ok = m_sink(m_text);
        m_text.clear();
        return m_ok;
    }

private:
    static constexpr size_t kChunk = 64 * 1024;
    const std::function<bool(std::string_view)>& m_sink;
    std::string m_text;
    bool m_ok = true;
};

// path is one shared buffer: this call appends "\name", writes this key and its subtree, then cuts
// back to pathLength so the next sibling starts from the parent's path. For example,
// HKEY_CURRENT_USER plus child Soft gives HKEY_CURRENT_USER\Soft.
void appendKey(ChunkWriter& writer, std::string& path, const Node& node)
{
    const size_t pathLength = path.size();
    path += '\\';
    appendKeyName(path, node.name);
    // This reference stays valid across flushIfFull(), because flush() clears m_text instead of
    // replacing it.
    std::string& out = writer.text();
    // A key with subkeys and no values is implied by its subkeys' sections.
    if (!node.values.empty() || node.children.empty()) {
        out += "\n[";
        out += path;
        out += "]\n";
    }
    for (const auto& [name, value] : node.values) {
        // An empty name is the key's default value. It is written as '@', which parseValueLine()
        // reads back as the empty name.
        if (name.empty())
            out += '@';
        else
            appendQuoted(out, name);
        out += '=';
        appendValue(out, value);
        out += '\n';
        // Checked after each value line, so a failed sink stops the whole walk early.
        writer.flushIfFull();
        if (!writer.ok()) return;
    }
    for (const auto& child : node.children) {
        // The recursion depth equals the key nesting depth.
        appendKey(writer, path, *child);
        if (!writer.ok()) return;
    }
    path.resize(pathLength);
}

// A cursor over one line of the file.
class LineReader {
public:
    // Holds a view into the caller's line without copying it, so the line must outlive the reader.
    explicit LineReader(std::string_view line)
        : m_line(line)
    {
    }

    bool atEnd() const { return m_pos >= m_line.size(); }
    // '\0' doubles as the end-of-line marker, so code that must catch a real NUL byte also checks
    // atEnd(), as parseRegistryText() does.
    char peek() const { return atEnd() ? '\0' : m_line[m_pos]; }
    bool consume(char c)
    {
        // The atEnd() test stops consume('\0') from succeeding at the end of the line.
        if (peek() != c || atEnd()) return false;
        ++m_pos;
        return true;
    }
    void skipBlanks()
    {
        while (!atEnd() && (m_line[m_pos] == ' ' || m_line[m_pos] == '\t'))
            ++m_pos;
    }
    bool restIsBlank()
    {
        skipBlanks();
        return atEnd();
    }
    // Everything up to (not including) the first of `stops`, or to the end of the line.
    std::string_view takeUntilAny(std::string_view stops)
    {
        const size_t start = m_pos;
        // The stop character is not consumed. On "[HKEY_CURRENT_USER\Soft]" with stops "\]", this
        // returns the root name and leaves the cursor on the backslash.
        while (!atEnd() && stops.find(m_line[m_pos]) == std::string_view::npos)
            ++m_pos;
        return m_line.substr(start, m_pos - start);
    }
    std::string_view takeWord()
    {
        const size_t start = m_pos;
        // Takes only ASCII letters and '_', so "dword_be:0..." yields dword_be and stops at ':'.
        while (!atEnd()
            && ((m_line[m_pos] >= 'a' && m_line[m_pos] <= 'z') || (m_line[m_pos] >= 'A' && m_line[m_pos] <= 'Z')
                || m_line[m_pos] == '_'))
            ++m_pos;
        return m_line.substr(start, m_pos - start);
    }

    // A quoted string with the escapes appendQuoted() writes; raw bytes other than '"' and '\'
    // are taken as they are, so a hand edit with a stray tab or Latin-1 byte still reads.
    bool takeQuoted(std::string* out, std::string* error)
    {
        out->clear();
        if (!consume('"')) {
            *error = "expected '\"'";
            return false;
        }
        while (!atEnd()) {
            const char c = m_line[m_pos++];
            if (c == '"') return true;
            if (c != '\\') {
                *out += c;
                continue;
            }
            // A backslash as the last character of the line falls out of the loop to the
            // "unterminated string" error.
            if (atEnd()) break;
            const char e = m_line[m_pos++];
            switch (e) {
            case '"':
                *out += '"';
                break;
            case '\\':
                *out += '\\';
                break;
            case 'n':
                *out += '\n';
                break;
            case 'r':
                *out += '\r';
                break;
            case 't':
                *out += '\t';
                break;
            case 'x': {
                // Needs exactly two hex digits: \x4 followed by '"' fails. It can produce any
                // byte, NUL included, which the name checks then refuse.
                int byte = 0;
                for (int k = 0; k < 2; ++k) {
                    const int digit = hexDigit(peek());
                    if (atEnd() || digit < 0) {
                        *error = "bad \\x escape";
                        return false;
                    }
                    byte = byte * 16 + digit;
                    ++m_pos;
                }
                *out += static_cast<char>(byte);
                break;
            }
            default:
                *error = std::string("unknown escape \\") + e;
                return false;
            }
        }
        *error = "unterminated string";
        return false;
    }

    bool takeHexByte(uint8_t* out)
    {
        // Needs two characters left, so "f" alone or "fg" fails without moving the cursor.
        if (m_pos + 2 > m_line.size()) return false;
        const int hi = hexDigit(m_line[m_pos]);
        const int lo = hexDigit(m_line[m_pos + 1]);
        if (hi < 0 || lo < 0) return false;
        *out = static_cast<uint8_t>(hi * 16 + lo);
        m_pos += 2;
        return true;
    }

    static int hexDigit(char c)
    {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

private:
    std::string_view m_line;
    size_t m_pos = 0;
};

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    // The length check comes first; the comparison itself goes through foldName().
    return a.size() == b.size() && foldName(a) == foldName(b);
}

// "[ROOT\name\"quoted name\"]": the key it names, created with its parents.
bool parseSection(LineReader& in, Tree* tree, Node** current, std::string* error)
{
    // The caller has already seen '[', so this consume always succeeds.
    in.consume('[');
    // The root text runs up to the first backslash or ']', and the matching index in kRootNames
    // picks the hive.
    const std::string_view rootText = in.takeUntilAny("\\]");
    Node* node = nullptr;
    for (size_t r = 0; r < std::size(kRootNames); ++r)
        if (equalsIgnoringAsciiCase(rootText, kRootNames[r])) node = &tree->hives[r];
    if (!node) {
        *error = "unknown root \"" + std::string(rootText) + "\"";
        return false;
    }
    size_t depth = 0;
    std::string quoted;
    while (in.consume('\\')) {
        std::string_view name;
        // A quoted component can hold ']' or '"' through escapes; a bare one ends at a backslash,
        // ']' or '"'.
        if (in.peek() == '"') {
            if (!in.takeQuoted(&quoted, error)) return false;
            name = quoted;
        } else {
            name = in.takeUntilAny("\\]\"");
        }
        if (name.empty() || name.find('\0') != std::string_view::npos || name.find('\\') != std::string_view::npos) {
            *error = "bad key name";
            return false;
        }
        // The depth counts components below the root and is checked before ensureChild(), so a
        // section nested too deep adds nothing past kMaxDepth.
        if (++depth > kMaxDepth) {
            *error = "keys nested too deep";
            return false;
        }
        node = node->ensureChild(name);
    }
    // Blanks after ']' are allowed; any other text there is an error.
    if (!in.consume(']') || !in.restIsBlank()) {
        *error = "expected ']' at the end of the section";
        return false;
    }
    // "[HKEY_CURRENT_USER]" alone names a hive, which writeRegistryText() never emits as a
    // section.
    if (depth == 0) {
        *error = "a section names a key below a root";
        return false;
    }
    *current = node;
    return true;
}

bool parseData(LineReader& in, ValueType type, Value* v, std::string* error)
{
    // MultiSz strings are appended to v->strings, so v must start empty, as the fresh Value in
    // parseValueLine() does.
    v->type = type;
    switch (type) {
    case ValueType::Sz:
    case ValueType::ExpandSz:
        return in.takeQuoted(&v->text, error);
    case ValueType::MultiSz: {
        if (!in.consume('[')) {
            *error = "expected '['";
            return false;
        }
        in.skipBlanks();
        // "[]" and "[ ]" both give an empty list.
        if (in.consume(']')) return true;
        std::string s;
        do {
            in.skipBlanks();
            if (!in.takeQuoted(&s, error)) return false;
            v->strings.push_back(s);
            in.skipBlanks();
        } while (in.consume(','));
        if (!in.consume(']')) {
            *error = "expected ']'";
            return false;
        }
        return true;
    }
    case ValueType::Dword:
    case ValueType::DwordBigEndian: {
        uint32_t n = 0;
        // Exactly eight digits: 0000002a gives 42. Fewer digits hit the error here; extra digits
        // are left for parseValueLine()'s restIsBlank() to reject.
        for (int k = 0; k < 8; ++k) {
            const int digit = LineReader::hexDigit(in.peek());
            if (in.atEnd() || digit < 0) {
                *error = "a dword takes eight hex digits";
                return false;
            }
            n = n << 4 | static_cast<uint32_t>(digit);
            // Steps over the digit just checked.
            in.consume(in.peek());
        }
        v->number = n;
        return true;
    }
    case ValueType::Binary: {
        in.skipBlanks();
        // "hex:" with nothing after it is an empty binary value.
        if (in.atEnd()) return true;
        do {
            in.skipBlanks();
            uint8_t byte = 0;
            if (!in.takeHexByte(&byte)) {
                *error = "hex data takes two-digit bytes separated by ','";
                return false;
            }
            v->bytes.push_back(byte);
            in.skipBlanks();
        } while (in.consume(','));
        return true;
    }
    case ValueType::None:
        break;
    }
    *error = "unknown value type";
    return false;
}

// "@=type:data" or "\"name\"=type:data" into the current key.
bool parseValueLine(LineReader& in, Node* current, std::string* error)
{
    // current stays null until the first valid section line.
    if (!current) {
        *error = "a value before the first section";
        return false;
    }
    std::string name;
    // '@' leaves name empty, meaning the default value; otherwise the name must be a quoted
    // string.
    if (!in.consume('@') && !in.takeQuoted(&name, error)) return false;
    if (name.find('\0') != std::string::npos) {
        *error = "a value name holds a NUL";
        return false;
    }
    in.skipBlanks();
    if (!in.consume('=')) {
        *error = "expected '='";
        return false;
    }
    in.skipBlanks();
    // The word goes through foldName() and is then matched against kTypeNames; no match, or no ':'
    // right after the word, is an error.
    const std::string typeText = foldName(in.takeWord());
    ValueType type = ValueType::None;
    for (const TypeName& t : kTypeNames)
        if (t.name == typeText) type = t.type;
    if (type == ValueType::None || !in.consume(':')) {
        *error = "unknown value type \"" + typeText + "\"";
        return false;
    }
    Value v;
    if (!parseData(in, type, &v, error)) return false;
    if (!in.restIsBlank()) {
        *error = "unexpected text after the value";
        return false;
    }
    // The value is stored only after its data and the end of the line have both passed.
    current->setValue(name, std::move(v));
    return true;
}

} // namespace

// Five characters get letter escapes that takeQuoted() reverses; other ASCII controls, DEL and
// each byte of invalid UTF-8 become \xNN; troublesome code points become byte escapes; and valid
// UTF-8 passes through. For example, a, tab, 0xff gives "a\t\xff", which reads back to the same
// three bytes.
void appendQuoted(std::string& out, std::string_view text)
{
    out += '"';
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '"':
            out += "\\\"";
            continue;
        case '\\':
            out += "\\\\";
            continue;
        case '\n':
            out += "\\n";
            continue;
        case '\r':
            out += "\\r";
            continue;
        case '\t':
            out += "\\t";
            continue;
        default:
            break;
        }
        if (c < 0x20 || c == 0x7f) {
            appendByteEscape(out, c);
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            const size_t len = utf8SequenceLength(text, i);
            // Only the one bad byte is escaped, and the loop resumes at the next byte, so valid
            // text after it is kept.
            if (len == 0) {
                appendByteEscape(out, c);
                continue;
            }
            const std::string_view seq = text.substr(i, len);
            if (isTroublesomeCodePoint(seq))
                for (char b : seq)
                    appendByteEscape(out, static_cast<unsigned char>(b));
            else
                out += seq;
            // Skips the continuation bytes already copied or escaped.
            i += len - 1;
        }
    }
    out += '"';
}

bool writeRegistryText(const Tree& tree, const std::function<bool(std::string_view)>& sink)
{
    ChunkWriter writer(sink);
    // The header is the prefix followed by the decimal format number, which is the line
    // parseRegistryText() checks first.
    writer.text() = kHeaderPrefix;
    writer.text() += std::to_string(kFormatVersion);
    writer.text() += '\n';
    std::string path;
    for (size_t r = 0; r < tree.hives.size() && writer.ok(); ++r) {
        // Each hive's path restarts from its root name. The hive nodes themselves get no section,
        // matching parseSection()'s refusal of a bare root.
        path = kRootNames[r];
        for (const auto& child : tree.hives[r].children) {
            appendKey(writer, path, *child);
            if (!writer.ok()) break;
        }
    }
    // The final flush sends the tail and returns false if any sink call failed.
    return writer.flush();
}

ParseResult parseRegistryText(std::string_view text, Tree* tree)
{
    // Cleared up front, so the tree is empty on every early return.
    tree->clear();
    ParseResult result;
    // An empty text is Ok with an empty tree, and needs no header.
    if (text.empty()) return result;
    if (text.substr(0, 3) == "\xef\xbb\xbf") text.remove_prefix(3);

    Node* current = nullptr;
    size_t lineNumber = 0;
    std::string error;
    while (!text.empty()) {
        const size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        // Without a '\n', the rest is the last line. A trailing '\n' adds no empty line, because
        // the loop ends once text is empty.
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        // Drops one '\r', so CRLF files read the same.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        ++lineNumber;

        if (lineNumber == 1) {
            unsigned version = 0;
            // The min() guards a line shorter than the prefix; the prefix itself is compared on
            // its own below.
            const std::string_view rest = line.substr(std::min(line.size(), kHeaderPrefix.size()));
            const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), version);
            // The header needs the exact prefix, a decimal number, nothing but blanks after it,
            // and a nonzero version. With kFormatVersion 1, "format 1" passes and "format 2" goes
            // on to the Unsupported check.
            if (line.substr(0, kHeaderPrefix.size()) != kHeaderPrefix || ec != std::errc()
                || !LineReader(rest.substr(static_cast<size_t>(end - rest.data()))).restIsBlank() || version == 0) {
                return {ParseOutcome::Corrupt, 1, "not a registry file (no header line)"};
            }
            // A newer format is told apart from a corrupt file, but only once the header shape
            // itself is valid.
            if (version > kFormatVersion)
                return {ParseOutcome::Unsupported, 1,
                    "format " + std::to_string(version) + " is newer than this program reads"};
            continue;
        }

        LineReader in(line);
        in.skipBlanks();
        bool ok = true;
        switch (in.peek()) {
        // peek() also returns '\0' on a blank line, and atEnd() tells that blank line, which is
        // skipped, from a real NUL byte, which is an error.
        case '\0':
            if (!in.atEnd()) {
                error = "unexpected NUL";
                ok = false;
            }
            break;
        case ';':
        case '#':
            break; // a comment added by hand
        // Leading blanks are already skipped, so indented sections and values are accepted.
        case '[':
            ok = parseSection(in, tree, &current, &error);
            break;
        case '@':
        case '"':
            ok = parseValueLine(in, current, &error);
            break;
        default:
            error = "unexpected text";
            ok = false;
            break;
        }
        if (!ok) {
            // The first fault ends the parse: the tree is cleared so no half-read registry is
            // left, and the 1-based line number is reported.
            tree->clear();
            return {ParseOutcome::Corrupt, lineNumber, error};
        }
    }
    return result;
}

} // namespace registry::detail
