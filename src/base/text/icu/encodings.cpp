#include "base/text/encoding.h"

#include <algorithm>
#include <memory>

#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>

#include "base/text/textsystem.h"
#include "base/text/transcode.h"

namespace {

struct DetectorCloser {
    void operator()(UCharsetDetector* detector) const { ucsdet_close(detector); }
};

// Whether the text reads in the encoding without a byte of no meaning. The end of a head that is
// not the whole text may cut a character of several bytes, and is left out.
bool ReadsCleanly(std::string_view head, bool complete, const std::string& encoding) {
    if (!complete) {
        head.remove_suffix(std::min<size_t>(head.size(), 4));
    }
    std::string decoded;
    if (!DecodeToUtf8(head, encoding, decoded)) {
        return false;
    }
    // A byte of no meaning is held as U+DC00 + byte: ED B0 80 .. ED B3 BF.
    for (size_t at = decoded.find('\xED'); at != std::string::npos;
         at = decoded.find('\xED', at + 1)) {
        if (at + 1 < decoded.size() &&
            (static_cast<unsigned char>(decoded[at + 1]) & 0xFC) == 0xB0) {
            return false;
        }
    }
    return true;
}

// ICU's guess: the first of its candidates, best first, that is sure enough, names an encoding
// the tests above have not ruled out, and reads the text without a byte of no meaning; nothing
// otherwise. On the short texts of everyday files the detector is rarely sure of itself even
// when it is right (a few kilobytes of Russian in Windows-1251 get a confidence of 20 out of
// 100), while a wrong guess usually leaves bytes that mean nothing in it (Greek read as Arabic):
// so a low confidence is taken when the text reads cleanly.
std::string DetectWithIcu(std::string_view head, bool complete) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCharsetDetector, DetectorCloser> detector(ucsdet_open(&status));
    if (U_FAILURE(status)) {
        return {};
    }
    // The detector looks at the first few kilobytes at most; more only costs time.
    const auto length = static_cast<int32_t>(std::min<size_t>(head.size(), 64 * 1024));
    ucsdet_setText(detector.get(), head.data(), length, &status);
    int32_t count = 0;
    const UCharsetMatch** matches = ucsdet_detectAll(detector.get(), &count, &status);
    if (U_FAILURE(status) || !matches) {
        return {};
    }
    constexpr int32_t kLeastConfidence = 10;
    for (int32_t i = 0; i < count; ++i) {
        const char* name = ucsdet_getName(matches[i], &status);
        const int32_t confidence = ucsdet_getConfidence(matches[i], &status);
        if (U_FAILURE(status) || !name || confidence < kLeastConfidence) {
            break;  // the rest are less sure still
        }
        const std::string_view found = name;
        // Unicode forms are decided by their marks and patterns above, never by a guess. The
        // EBCDIC code pages the detector knows put the line feed elsewhere: a text that has
        // come this far is far more likely some other code page than a mainframe file.
        if (found.starts_with("UTF-") || found.starts_with("ISO-2022") ||
            found.starts_with("IBM42")) {
            continue;
        }
        // Windows-1252 holds all of ISO 8859-1 and more: text called the latter is read as the
        // former, as browsers do.
        const std::string encoding =
            found == "ISO-8859-1" ? std::string(kDefaultLegacyEncoding) : std::string(found);
        if (ReadsCleanly(head.substr(0, static_cast<size_t>(length)),
                         complete && static_cast<size_t>(length) == head.size(), encoding)) {
            return encoding;
        }
    }
    return {};
}

}  // namespace

std::string GuessLegacyEncoding(std::string_view head, bool complete) {
    return DetectWithIcu(head, complete);
}

std::string CanonicalEncodingName(std::string_view name) {
    const std::string wanted(name);
    // After a comma ICU takes options of a converter ("UTF-16BE,version=1"): such a name is no
    // encoding of its own, and nothing else could match it.
    if (wanted.empty() || wanted.find(',') != std::string::npos) {
        return {};
    }
    for (const char* standard : {"MIME", "IANA"}) {
        UErrorCode status = U_ZERO_ERROR;
        const char* found = ucnv_getStandardName(wanted.c_str(), standard, &status);
        if (U_SUCCESS(status) && found) {
            return found;
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(wanted.c_str(), &status);
    if (U_FAILURE(status) || !converter) {
        return {};
    }
    std::string known = ucnv_getName(converter, &status);
    ucnv_close(converter);
    return U_SUCCESS(status) ? known : std::string();
}

bool IsLegacyEncoding(std::string_view name) {
    const std::string wanted(name);
    if (wanted.empty() || wanted.find(',') != std::string::npos) {
        return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(wanted.c_str(), &status);
    if (U_FAILURE(status) || !converter) {
        return false;
    }
    const UConverterType type = ucnv_getType(converter);
    ucnv_close(converter);
    switch (type) {
        case UCNV_UTF8:
        case UCNV_UTF16_BigEndian:
        case UCNV_UTF16_LittleEndian:
        case UCNV_UTF16:
        case UCNV_UTF32_BigEndian:
        case UCNV_UTF32_LittleEndian:
        case UCNV_UTF32:
        case UCNV_UTF7:
        case UCNV_CESU8:
        case UCNV_SCSU:
        case UCNV_BOCU1:
        case UCNV_IMAP_MAILBOX:
            return false;
        default:
            return true;
    }
}
