/*
 * Writes a count fixture as text and reads it back under strict checks. The two functions must
 * agree on the header, the order of the keys and the layout of the rows, so a change to one needs
 * the same change in the other. The parser takes the text line by line through Lines, and its
 * first fault ends the parse with that line's number.
 */
#include "fixture.h"

#include <mpfr.h>

#include "location.h"
#include "textfields.h"

namespace {

constexpr std::string_view HEADER = "# zentolo deep count fixture: ";

// The text's lines, one at a time, counted for the messages.
class Lines {
public:
    explicit Lines(std::string_view text) : rest_(text) {}
    // A final newline adds no empty line: "a\nb\n" gives two lines. When the text runs out the
    // number stays, so a message about a missing line names the last one read.
    bool Next(std::string_view* pLine)
    {
        if (rest_.empty())
            return false;
        const size_t eol = rest_.find('\n');
        *pLine = rest_.substr(0, eol);
        rest_ = eol == std::string_view::npos ? std::string_view() : rest_.substr(eol + 1);
        ++number_;
        return true;
    }
    int Number() const { return number_; }

private:
    // Views the caller's text without a copy, so the text must outlive the parse.
    std::string_view rest_;
    int number_ = 0;
};

}  // namespace

// The origin and the name must hold no newline, and counts must hold width * height values, since
// neither is checked here.
std::string FormatFixture(const CountFixture& f)
{
    std::string out;
    out += HEADER;
    out += f.origin + "\n";
    out += "name=" + f.name + "\n";
    out += "re=" + f.re + "\n";
    out += "im=" + f.im + "\n";
    out += "bits=" + std::to_string(f.bits) + "\n";
    out += "log2_spacing=" + std::to_string(f.log2Spacing) + "\n";
    out += "width=" + std::to_string(f.width) + "\n";
    out += "height=" + std::to_string(f.height) + "\n";
    out += "limit=" + std::to_string(f.limit) + "\n";
    out += "counts\n";
    for (int j = 0; j < f.height; ++j) {
        for (int i = 0; i < f.width; ++i) {
            if (i > 0)
                out += ' ';
            out += std::to_string(f.counts[static_cast<size_t>(j) * f.width + i]);
        }
        out += '\n';
    }
    return out;
}

bool ParseFixture(std::string_view text, CountFixture* pFixture, std::string* pError)
{
    // Filled locally and moved out at the end, so a failed parse leaves *pFixture as it was.
    CountFixture f;
    Lines lines(text);
    std::string_view line;
    auto fail = [&](const std::string& what) {
        *pError = "line " + std::to_string(lines.Number()) + ": " + what;
        return false;
    };
    if (!lines.Next(&line) || line.substr(0, HEADER.size()) != HEADER)
        return fail("not a deep count fixture (no header line)");
    f.origin = std::string(line.substr(HEADER.size()));

    // The keys in the format's order, each once.
    auto field = [&](std::string_view key, std::string_view* pValue) {
        // The length test comes first so that line[key.size()] exists. An empty value, as in
        // "name=", passes here and is left to the field's own check, if it has one.
        if (!lines.Next(&line) || line.size() <= key.size() || line.substr(0, key.size()) != key ||
            line[key.size()] != '=')
            return fail("expected " + std::string(key) + "=");
        *pValue = line.substr(key.size() + 1);
        return true;
    };
    std::string_view v;
    if (!field("name", &v))
        return false;
    f.name = std::string(v);
    if (!field("re", &v))
        return false;
    f.re = std::string(v);
    if (!IsDecimalNumber(f.re))
        return fail("re is not a decimal number");
    if (!field("im", &v))
        return false;
    f.im = std::string(v);
    if (!IsDecimalNumber(f.im))
        return fail("im is not a decimal number");
    if (!field("bits", &v))
        return false;
    // MPFR's own bounds on a precision, well inside a long.
    if (!ReadWhole(v, &f.bits) || f.bits < MPFR_PREC_MIN || f.bits > (1L << 24))
        return fail("bits is not a precision");
    if (!field("log2_spacing", &v))
        return false;
    if (!ReadWhole(v, &f.log2Spacing) || f.log2Spacing >= 0 || f.log2Spacing < -1000000)
        return fail("log2_spacing is not a negative integer");
    if (!field("width", &v))
        return false;
    // With both sides at most 4096, the reserve below stays within 16,777,216 counts, and pixel
    // offsets from the centre within 2048 spacings.
    if (!ReadWhole(v, &f.width) || f.width <= 0 || f.width > 4096)
        return fail("width is not 1 to 4096");
    if (!field("height", &v))
        return false;
    if (!ReadWhole(v, &f.height) || f.height <= 0 || f.height > 4096)
        return fail("height is not 1 to 4096");
    if (!field("limit", &v))
        return false;
    if (!ReadWhole(v, &f.limit) || f.limit <= 0)
        return fail("limit is not a positive 32-bit integer");
    if (!lines.Next(&line) || line != "counts")
        return fail("expected counts");

    f.counts.reserve(static_cast<size_t>(f.width) * f.height);
    for (int j = 0; j < f.height; ++j) {
        if (!lines.Next(&line))
            return fail("expected " + std::to_string(f.height) + " rows of counts");
        for (int i = 0; i < f.width; ++i) {
            const size_t gap = line.find(' ');
            // A space must follow each count but the last. For a width of 3, "5 7" fails at i = 1
            // and "5 7 9 1" at i = 2.
            if ((gap == std::string_view::npos) != (i == f.width - 1))
                return fail("expected " + std::to_string(f.width) + " counts");
            int32_t n = 0;
            if (!ReadWhole(line.substr(0, gap), &n) || n < -1)
                return fail("count " + std::to_string(i) + " is not a count");
            f.counts.push_back(n);
            line = gap == std::string_view::npos ? std::string_view() : line.substr(gap + 1);
        }
    }
    // One empty line may follow the last row. The second Next runs only after such a line and must
    // find nothing.
    if (lines.Next(&line) && !(line.empty() && !lines.Next(&line)))
        return fail("text after the last row");
    *pFixture = std::move(f);
    return true;
}
