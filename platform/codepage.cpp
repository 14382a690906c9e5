// Code page 936 conversions through glibc iconv.
#include "platform/codepage.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace {

// A conversion descriptor of this thread, opened at its first use and kept
// until the thread ends: opening one costs far more than converting a short
// text, and a list converts one per cell it shows. iconv_t keeps shift state
// and must not be shared between threads, so each thread has its own, and
// each conversion starts from the initial state.
class Converter {
public:
    Converter(const char *to, const char *from) : m_cd(iconv_open(to, from)) {}
    ~Converter()
    {
        if (Ok())
            iconv_close(m_cd);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;
    bool Ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Back to the initial state, whatever a stopped conversion left.
    void Reset() { iconv(m_cd, nullptr, nullptr, nullptr, nullptr); }

    // Converts as much of in as fits in out; returns the errno of the stop
    // (0 when all of in was converted). in and out advance.
    int Step(std::string_view &in, char *&out, std::size_t &outLeft)
    {
        char *inPtr = const_cast<char *>(in.data());
        std::size_t inLeft = in.size();
        std::size_t result = iconv(m_cd, &inPtr, &inLeft, &out, &outLeft);
        int error = result == static_cast<std::size_t>(-1) ? errno : 0;
        in.remove_prefix(in.size() - inLeft);
        return error;
    }

private:
    iconv_t m_cd;
};

// This thread's decoder and encoder, reset for a new conversion; nullptr
// when the system has no code page 936.
Converter *ThreadConverter(Converter &converter)
{
    if (!converter.Ok())
        return nullptr;
    converter.Reset();
    return &converter;
}

Converter *Decoder()
{
    thread_local Converter decoder("UTF-8", "CP936");
    return ThreadConverter(decoder);
}

Converter *Encoder()
{
    thread_local Converter encoder("CP936", "UTF-8");
    return ThreadConverter(encoder);
}

bool IsAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Bytes of the character at the front of text: a whole UTF-8 sequence, or
// one byte when the front is not a well-formed sequence.
std::size_t CharacterLength(std::string_view text)
{
    unsigned char lead = static_cast<unsigned char>(text.front());
    std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xC2 && lead <= 0xDF ? 2 : 1;
    if (length > text.size())
        return 1;
    for (std::size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            return 1;
    return length;
}

// Decodes; bad bytes become U+FFFD when lossy, else end the decode.
std::optional<std::string> Decode(std::string_view cp936, bool lossy)
{
    // The code page's single bytes below 0x80 are ASCII: most stored texts
    // need no converter at all.
    if (IsAscii(cp936))
        return std::string(cp936);
    Converter *converter = Decoder();
    if (!converter)
        return std::nullopt;
    std::string result;
    // Each input byte gives at most 3 bytes of UTF-8: the one-byte euro sign
    // and every stand-in for a bad byte do.
    result.resize(cp936.size() * 3);
    char *out = result.data();
    std::size_t outLeft = result.size();
    while (!cp936.empty()) {
        if (converter->Step(cp936, out, outLeft) == 0)
            break;
        if (!lossy)
            return std::nullopt;
        // EILSEQ or EINVAL (a lead byte at the end): skip one byte.
        static const char replacement[] = "\xEF\xBF\xBD";
        for (char c : std::string_view(replacement, 3))
            *out++ = c;
        outLeft -= 3;
        cp936.remove_prefix(1);
    }
    result.resize(out - result.data());
    return result;
}

} // namespace

std::optional<std::string> Cp936ToUtf8(std::string_view cp936)
{
    return Decode(cp936, false);
}

std::string Cp936ToUtf8Lossy(std::string_view cp936)
{
    return Decode(cp936, true).value_or(std::string());
}

Cp936Text Utf8ToCp936(std::string_view utf8, std::size_t byteLimit)
{
    Cp936Text text;
    // ASCII is the same bytes in both: only a limit can change it.
    if (IsAscii(utf8)) {
        text.cut = utf8.size() > byteLimit;
        text.bytes = utf8.substr(0, byteLimit);
        return text;
    }
    Converter *converter = Encoder();
    if (!converter) {
        text.unrepresentable = !utf8.empty();
        return text;
    }
    // Each UTF-8 character gives at most 2 bytes of code page 936.
    std::size_t capacity = std::min(byteLimit, utf8.size() * 2);
    text.bytes.resize(capacity);
    char *out = text.bytes.data();
    std::size_t outLeft = capacity;
    while (!utf8.empty()) {
        int error = converter->Step(utf8, out, outLeft);
        if (error == 0)
            break;
        if (error == E2BIG || outLeft == 0) {
            text.cut = true;
            break;
        }
        // No code page 936 form, or not UTF-8 at all: one '?' for the character.
        text.unrepresentable = true;
        *out++ = '?';
        --outLeft;
        utf8.remove_prefix(CharacterLength(utf8));
    }
    text.bytes.resize(out - text.bytes.data());
    return text;
}

std::string_view Cp936Prefix(std::string_view cp936, std::size_t byteLimit)
{
    std::size_t end = 0;
    while (end < cp936.size()) {
        unsigned char lead = static_cast<unsigned char>(cp936[end]);
        std::size_t length = lead >= 0x81 && lead <= 0xFE && end + 1 < cp936.size() ? 2 : 1;
        if (end + length > byteLimit)
            break;
        end += length;
    }
    return cp936.substr(0, end);
}
