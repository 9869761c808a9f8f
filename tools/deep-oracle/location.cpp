/*
 * Reads key=value text line by line into a local DeepLocation and copies it to the caller only
 * once the four needed keys have been seen, so a refused text leaves the caller's struct as it
 * was. The two coordinates are tested with MPFR but kept as strings, so no digit is lost.
 * IsDecimalNumber also checks the command line's --re and --im.
 */
#include "location.h"

#include <mpfr.h>

#include "textfields.h"

bool IsDecimalNumber(const std::string& text)
{
    if (text.empty())
        return false;
    // 64 bits are enough for any length of text, as only the syntax matters and the value is
    // dropped. mpfr_number_p refuses "nan" and "inf", which mpfr_set_str accepts.
    mpfr_t v;
    mpfr_init2(v, 64);
    // MPFR reads a leading blank too; a field has none.
    const bool ok = text.front() != ' ' && text.front() != '\t' && mpfr_set_str(v, text.c_str(), 10, MPFR_RNDN) == 0 &&
                    mpfr_number_p(v);
    mpfr_clear(v);
    return ok;
}

bool ParseLocation(std::string_view text, DeepLocation* pLocation, std::string* pError)
{
    DeepLocation loc;
    bool haveRe = false, haveIm = false, haveSpacing = false, haveLimit = false;
    int lineNo = 0;
    auto fail = [&](const std::string& what) {
        *pError = "line " + std::to_string(lineNo) + ": " + what;
        return false;
    };
    while (!text.empty()) {
        const size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        // Without the npos case eol + 1 would wrap to 0 and the last line would be read for ever.
        text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
        // Counted before blank lines and comments are skipped, so messages give the line's place
        // in the file.
        ++lineNo;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            return fail("not key=value");
        const std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "re" || key == "im") {
            const std::string v(value);
            if (!IsDecimalNumber(v))
                return fail(std::string(key) + " is not a decimal number");
            (key == "re" ? loc.re : loc.im) = v;
            (key == "re" ? haveRe : haveIm) = true;
        } else if (key == "log2_spacing") {
            if (!ReadWhole(value, &loc.log2Spacing) || loc.log2Spacing >= 0 || loc.log2Spacing < -1000000)
                return fail("log2_spacing is not a negative integer");
            haveSpacing = true;
        } else if (key == "limit") {
            if (!ReadWhole(value, &loc.limit) || loc.limit <= 0)
                return fail("limit is not a positive 32-bit integer");
            haveLimit = true;
        }
    }
    if (!(haveRe && haveIm && haveSpacing && haveLimit)) {
        *pError = "re, im, log2_spacing and limit are all needed";
        return false;
    }
    *pLocation = loc;
    return true;
}
