// XML property lists: writer and a bounds-checked, depth-limited reader.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "cf_object.h"

using namespace cf_private;

namespace {

// Deepest level that write() and Reader::parseValue() accept, counting the root as 0. Levels 0 to
// 64 pass and level 65 fails, which bounds the recursion on both sides. Both use the same limit,
// so the writer emits no nesting that the reader would refuse.
constexpr int kMaxDepth = 64;
// The index of a character is its 6-bit value. appendBase64() indexes the table and decodeBase64()
// searches it, so the order must not change.
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Escapes one character at a time, so the ampersand of an entity just written is not escaped
// again. Quotes can stay as they are because the text lands between tags, not in attributes.
void appendEscaped(std::string& out, const std::string& text) {
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
}

// Packs three bytes into 24 bits and emits them as four 6-bit characters, with '=' in place of
// absent bytes. The bytes 0x4D 0x61 give v = 0x4D6100, hence the indices 19, 22 and 4, written as
// "TWE=".
void appendBase64(std::string& out, const std::vector<UInt8>& bytes, const std::string& indent) {
    std::string line;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        UInt32 v = UInt32(bytes[i]) << 16;
        if (i + 1 < bytes.size()) {
            v |= UInt32(bytes[i + 1]) << 8;
        }
        if (i + 2 < bytes.size()) {
            v |= bytes[i + 2];
        }
        line += kBase64[(v >> 18) & 63];
        line += kBase64[(v >> 12) & 63];
        line += i + 1 < bytes.size() ? kBase64[(v >> 6) & 63] : '=';
        line += i + 2 < bytes.size() ? kBase64[v & 63] : '=';
        // Each group adds four characters, so a line breaks at exactly 68 characters, or 51 bytes.
        // The line breaks and indents are harmless on reading because decodeBase64() skips white
        // space.
        if (line.size() >= 68) {
            out += indent + line + "\n";
            line.clear();
        }
    }
    if (!line.empty()) {
        out += indent + line + "\n";
    }
}

// Appends one value and, recursively, its children. Returns false for a null reference, excess
// depth, a type without a plist form or a dictionary key that is not a string. By then out may
// hold half an element, so the caller must discard it.
bool write(std::string& out, CFTypeRef ref, int depth) {
    if (!ref || depth > kMaxDepth) {
        return false;
    }
    const std::string indent(size_t(depth), '\t');
    switch (CFGetTypeID(ref)) {
    case kString:
        out += indent + "<string>";
        appendEscaped(out, as<String>(ref, kString)->text);
        out += "</string>\n";
        return true;
    case kNumber: {
        const Number* n = as<Number>(ref, kNumber);
        char buffer[64];
        if (n->isFloat) {
            if (std::isnan(n->real)) {
                std::snprintf(buffer, sizeof buffer, "nan");
            } else if (std::isinf(n->real)) {
                std::snprintf(buffer, sizeof buffer, n->real > 0 ? "+infinity" : "-infinity");
            } else {
                // Seventeen significant digits let every finite double be read back exactly: 0.1
                // is written as 0.10000000000000001. A whole value such as 3.0 prints as "3", and
                // only the <real> tag keeps it a floating-point number on reading.
                std::snprintf(buffer, sizeof buffer, "%.17g", n->real);
            }
            out += indent + "<real>" + buffer + "</real>\n";
        } else {
            std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(n->integer));
            out += indent + "<integer>" + buffer + "</integer>\n";
        }
        return true;
    }
    case kBoolean:
        out += indent + (CFBooleanGetValue(static_cast<CFBooleanRef>(ref)) ? "<true/>\n" : "<false/>\n");
        return true;
    case kData:
        out += indent + "<data>\n";
        appendBase64(out, as<Data>(ref, kData)->bytes, indent);
        out += indent + "</data>\n";
        return true;
    case kArray: {
        const Array* a = as<Array>(ref, kArray);
        out += indent + "<array>\n";
        for (const void* v : a->values) {
            if (!write(out, v, depth + 1)) {
                return false;
            }
        }
        out += indent + "</array>\n";
        return true;
    }
    case kDictionary: {
        const Dictionary* d = as<Dictionary>(ref, kDictionary);
        std::vector<std::pair<const String*, const void*>> sorted;
        for (auto& [k, v] : d->entries) {
            // Keys are checked before the opening tag is written, and a single key that is not a
            // string fails the whole property list.
            const String* key = as<String>(k, kString);
            if (!key) {
                return false;
            }
            sorted.emplace_back(key, v);
        }
        // Sorting by key text makes the output independent of insertion order, so equal
        // dictionaries give the same bytes.
        std::sort(sorted.begin(), sorted.end(),
                  [](auto& x, auto& y) { return x.first->text < y.first->text; });
        out += indent + "<dict>\n";
        for (auto& [key, v] : sorted) {
            out += indent + "\t<key>";
            appendEscaped(out, key->text);
            out += "</key>\n";
            // The child indents itself by depth + 1 tabs, which lines it up with the key written
            // above it.
            if (!write(out, v, depth + 1)) {
                return false;
            }
        }
        out += indent + "</dict>\n";
        return true;
    }
    default:
        return false;
    }
}

// Recursive-descent parser over one text. document() handles the prologue and the wrapper, and
// parseValue() builds the objects. The helpers move a single cursor forward and never back, so a
// failed step ends the parse. A reader serves one document.
class Reader {
public:
    // Keeps only a view, so the characters must outlive the reader.
    explicit Reader(std::string_view text) : text_(text) {}

    // Returns an object the caller must release, or null with error set. The byte-order mark, XML
    // declaration, document type and plist wrapper are each optional but must come in this order;
    // a bare value is accepted too.
    CFPropertyListRef document() {
        consume("\xEF\xBB\xBF"); // a UTF-8 byte-order mark
        skipMisc();
        if (consume("<?xml")) {
            if (!skipPast("?>")) {
                return fail("unterminated XML declaration");
            }
        }
        skipMisc();
        if (consume("<!DOCTYPE")) {
            if (!skipPast(">")) {
                return fail("unterminated document type");
            }
        }
        skipMisc();
        bool wrapped = false;
        if (consume("<plist")) {
            if (!skipPast(">")) {
                return fail("unterminated plist tag");
            }
            // Remembered so that the closing tag is demanded only if the opening one was there.
            wrapped = true;
        }
        CFPropertyListRef value = parseValue(0);
        if (!value) {
            return nullptr;
        }
        skipMisc();
        if (wrapped && !consume("</plist>")) {
            // The value is already complete here but not yet handed over, so each late failure has
            // to release it.
            CFRelease(value);
            return fail("missing </plist>");
        }
        skipMisc();
        if (pos_ != text_.size()) {
            CFRelease(value);
            return fail("trailing content");
        }
        return value;
    }

    std::string error;

private:
    // Records the first reason only, with the line found by counting the newlines before the
    // cursor. Returning nullptr_t lets callers write "return fail(...)" where a reference is
    // expected.
    std::nullptr_t fail(const char* why) {
        if (error.empty()) {
            const size_t at = std::min(pos_, text_.size());
            const auto line =
                1 + std::count(text_.begin(), text_.begin() + static_cast<std::ptrdiff_t>(at), '\n');
            error = std::string(why) + " (line " + std::to_string(line) + ")";
        }
        return nullptr;
    }

    // Steps over the token only on an exact match; otherwise the cursor stays, so alternatives can
    // be tried in turn. Near the end of the text substr() yields a shorter piece, which simply
    // does not match.
    bool consume(std::string_view token) {
        if (text_.substr(pos_, token.size()) == token) {
            pos_ += token.size();
            return true;
        }
        return false;
    }

    // Moves behind the next occurrence of the token. If there is none the cursor stays, so the
    // reported line is where the unterminated construct began.
    bool skipPast(std::string_view token) {
        size_t at = text_.find(token, pos_);
        if (at == std::string_view::npos) {
            return false;
        }
        pos_ = at + token.size();
        return true;
    }

    void skipMisc() {
        for (;;) {
            while (pos_ < text_.size() && std::strchr(" \t\r\n", text_[pos_])) {
                ++pos_;
            }
            if (text_.substr(pos_, 4) == "<!--") {
                if (!skipPast("-->")) {
                    // An unterminated comment swallows the rest of the text, so whatever the
                    // caller expects next is missing and the parse fails there.
                    pos_ = text_.size();
                }
                continue;
            }
            return;
        }
    }

    // Text up to the next '<', with the five standard entities decoded.
    bool readText(std::string& out) {
        // Character data must be followed by a tag, so text that runs to the end of the input is
        // an error. The cursor stops on the '<' for element() to match the closing tag.
        size_t end = text_.find('<', pos_);
        if (end == std::string_view::npos) {
            return false;
        }
        std::string_view raw = text_.substr(pos_, end - pos_);
        pos_ = end;
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '&') {
                out += raw[i];
                continue;
            }
            static constexpr std::pair<std::string_view, char> entities[] = {
                {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
            bool known = false;
            for (auto& [name, c] : entities) {
                if (raw.substr(i, name.size()) == name) {
                    out += c;
                    // The loop's own increment adds the last step. Decoded characters are not
                    // scanned again, so "&amp;lt;" becomes the text "&lt;" and not '<'.
                    i += name.size() - 1;
                    known = true;
                    break;
                }
            }
            if (!known) {
                // An ampersand that starts none of the five entities, numeric references included,
                // rejects the text.
                return false;
            }
        }
        return true;
    }

    // Reads the content and closing tag of an element whose opening tag was already consumed.
    // White space in the content is kept. A nested tag or comment fails, because the first '<' has
    // to begin the closing tag.
    bool element(const char* name, std::string& content) {
        std::string close = std::string("</") + name + ">";
        if (!readText(content) || !consume(close)) {
            return false;
        }
        return true;
    }

    // Parses one value and returns a reference the caller releases, or null after fail(). The
    // constant booleans ignore release, so callers need not treat them differently.
    CFPropertyListRef parseValue(int depth) {
        if (depth > kMaxDepth) {
            return fail("nesting too deep");
        }
        skipMisc();
        std::string content;
        if (consume("<dict/>")) {
            return CFDictionaryCreateMutable(nullptr, 0, nullptr, nullptr);
        }
        if (consume("<array/>")) {
            return CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
        }
        if (consume("<string/>")) {
            return CFStringCreateWithCString(nullptr, "", kCFStringEncodingUTF8);
        }
        if (consume("<data/>")) {
            return CFDataCreate(nullptr, nullptr, 0);
        }
        if (consume("<true/>")) {
            return kCFBooleanTrue;
        }
        if (consume("<false/>")) {
            return kCFBooleanFalse;
        }
        if (consume("<string>")) {
            if (!element("string", content)) {
                return fail("bad string");
            }
            return CFStringCreateWithCString(nullptr, content.c_str(), kCFStringEncodingUTF8);
        }
        if (consume("<integer>")) {
            if (!element("integer", content)) {
                return fail("bad integer");
            }
            // strtoll() sets errno on overflow but does not clear it, so an old ERANGE would
            // reject a good number.
            errno = 0;
            char* end = nullptr;
            long long v = std::strtoll(content.c_str(), &end, 10);
            // Empty content needs its own test, since end then points at the terminating zero, as
            // after a good number. "12a" leaves end on 'a', and 9223372036854775808 is caught only
            // by ERANGE.
            if (content.empty() || *end != 0 || errno == ERANGE) {
                return fail("bad integer");
            }
            SInt64 value = v;
            return CFNumberCreate(nullptr, kCFNumberSInt64Type, &value);
        }
        if (consume("<real>")) {
            if (!element("real", content)) {
                return fail("bad real");
            }
            double value = 0;
            // These spellings match what write() emits for values without digits; "infinity"
            // without a sign is accepted as well.
            if (content == "nan") {
                value = NAN;
            } else if (content == "+infinity" || content == "infinity") {
                value = INFINITY;
            } else if (content == "-infinity") {
                value = -INFINITY;
            } else {
                char* end = nullptr;
                value = std::strtod(content.c_str(), &end);
                if (content.empty() || *end != 0) {
                    return fail("bad real");
                }
            }
            return CFNumberCreate(nullptr, kCFNumberFloat64Type, &value);
        }
        if (consume("<data>")) {
            if (!element("data", content)) {
                return fail("bad data");
            }
            std::vector<UInt8> bytes;
            if (!decodeBase64(content, bytes)) {
                return fail("bad base64 data");
            }
            return CFDataCreate(nullptr, bytes.data(), CFIndex(bytes.size()));
        }
        if (consume("<array>")) {
            // The callbacks make the array retain its values. Without them, the release after the
            // append would leave it with dangling pointers.
            CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
            // Truncated input cannot keep this loop going: at the end of the text parseValue()
            // matches no element and returns null.
            for (;;) {
                skipMisc();
                if (consume("</array>")) {
                    return array;
                }
                CFPropertyListRef v = parseValue(depth + 1);
                if (!v) {
                    // Releasing the container also drops the children gathered so far. The nested
                    // call has already recorded the reason.
                    CFRelease(array);
                    return nullptr;
                }
                CFArrayAppendValue(array, v);
                CFRelease(v);
            }
        }
        if (consume("<dict>")) {
            CFMutableDictionaryRef dict = CFDictionaryCreateMutable(nullptr, 0, nullptr, nullptr);
            for (;;) {
                skipMisc();
                if (consume("</dict>")) {
                    return dict;
                }
                std::string key;
                if (!consume("<key>") || !element("key", key)) {
                    CFRelease(dict);
                    return fail("dictionary entry without key");
                }
                CFPropertyListRef v = parseValue(depth + 1);
                if (!v) {
                    CFRelease(dict);
                    return nullptr;
                }
                CFStringRef k = CFStringCreateWithCString(nullptr, key.c_str(), kCFStringEncodingUTF8);
                CFDictionarySetValue(dict, k, v);
                // The dictionary retains both key and value, so dropping the references made here
                // leaves it as their owner.
                CFRelease(k);
                CFRelease(v);
            }
        }
        return fail("unknown element");
    }

    // Collects 6 bits per character and emits a byte whenever 8 are present. For "TWE=", T and W
    // give 12 bits, so 0x4D goes out and 4 remain; E makes 10, so 0x61 goes out and the last 2 are
    // dropped.
    static bool decodeBase64(const std::string& text, std::vector<UInt8>& out) {
        UInt32 acc = 0;
        int bits = 0;
        bool padding = false;
        for (char c : text) {
            if (std::strchr(" \t\r\n", c)) {
                continue;
            }
            if (c == '=') {
                padding = true;
                continue;
            }
            const char* at = std::strchr(kBase64, c);
            // Once an '=' has been seen, only white space and further '=' may follow.
            if (!at || c == 0 || padding) {
                return false;
            }
            // Old bits may shift out of the top of acc: at most 12 low bits are ever pending, and
            // the mask removes bytes already emitted.
            acc = (acc << 6) | UInt32(at - kBase64);
            bits += 6;
            if (bits >= 8) {
                bits -= 8;
                out.push_back(UInt8((acc >> bits) & 0xff));
            }
        }
        return true;
    }

    std::string_view text_;
    // Never exceeds text_.size(), which matters because substr() throws for a start beyond the
    // end.
    size_t pos_ = 0;
};

} // namespace

// Returns new data for the caller to release. The root starts at depth 0, without indent, and any
// failure below it discards the whole text.
CFDataRef CFPropertyListCreateXMLData(CFAllocatorRef, CFPropertyListRef propertyList) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                      "<plist version=\"1.0\">\n";
    if (!write(out, propertyList, 0)) {
        return nullptr;
    }
    out += "</plist>\n";
    return CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(out.data()), CFIndex(out.size()));
}

CFPropertyListRef CFPropertyListCreateFromXMLData(CFAllocatorRef, CFDataRef xmlData, CFOptionFlags,
                                                  CFStringRef* errorString) {
    // Cleared first, so after success the caller finds null instead of a stale pointer. On failure
    // it receives a new string that it has to release.
    if (errorString) {
        *errorString = nullptr;
    }
    const Data* d = as<Data>(xmlData, kData);
    if (!d) {
        if (errorString) {
            *errorString = CFStringCreateWithCString(nullptr, "not data", kCFStringEncodingUTF8);
        }
        return nullptr;
    }
    // The reader looks straight into the bytes of xmlData, which must stay alive and unchanged
    // during the call.
    Reader reader(std::string_view(reinterpret_cast<const char*>(d->bytes.data()), d->bytes.size()));
    CFPropertyListRef result = reader.document();
    if (!result && errorString) {
        *errorString = CFStringCreateWithCString(nullptr, reader.error.c_str(), kCFStringEncodingUTF8);
    }
    return result;
}
