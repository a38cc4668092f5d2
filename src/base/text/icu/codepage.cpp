/*
 * Wraps an ICU converter as a CCodePage that decodes a named encoding to UTF-16 in pieces and
 * encodes UTF-16 back. Bytes the encoding cannot map survive decoding as U+DC00 plus the byte, and
 * encoding turns those units back into the same bytes. Open gives null when ICU has no converter
 * by that name. The converter keeps partial sequences between calls, so the pieces of one text go
 * through Decode in order, with `last` set on the final piece.
 */
#include <cstdint>
#include <memory>
#include <vector>

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include "base/text/textsystem.h"

namespace {

// Each of the 256 byte values gets its own lone low surrogate; for example, byte 0x9D becomes
// U+DC9D.
constexpr UChar kEscapeBase = 0xDC00;  // U+DC00 + byte holds a byte of no meaning

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// Bytes the encoding has no character for become U+DC00 + byte.
void KeepBytes(const void*, UConverterToUnicodeArgs* args, const char* units, int32_t length,
               UConverterCallbackReason reason, UErrorCode* err) {
    if (reason > UCNV_IRREGULAR) {
        return;  // reset, close, clone: nothing to do
    }
    // Every byte of the rejected sequence becomes its own unit, so a two-byte illegal sequence
    // gives two units. Clearing `err` marks the sequence as handled.
    for (int32_t i = 0; i < length; ++i) {
        const UChar escaped =
            static_cast<UChar>(kEscapeBase + static_cast<unsigned char>(units[i]));
        *err = U_ZERO_ERROR;
        ucnv_cbToUWriteUChars(args, &escaped, 1, 0, err);
    }
}

// U+DC00 + byte goes back to its byte; any other character the encoding lacks stays an error.
void RestoreBytes(const void*, UConverterFromUnicodeArgs* args, const UChar*, int32_t, UChar32 cp,
                  UConverterCallbackReason reason, UErrorCode* err) {
    if (reason > UCNV_IRREGULAR) {
        return;
    }
    // For any other code point `err` stays set, so ucnv_fromUChars fails and Encode returns false.
    if (cp >= 0xDC00 && cp <= 0xDCFF) {
        const char byte = static_cast<char>(cp - kEscapeBase);
        *err = U_ZERO_ERROR;
        ucnv_cbFromUWriteBytes(args, &byte, 1, 0, err);
    }
}

class CIcuCodePage final : public CCodePage {
public:
    explicit CIcuCodePage(Converter converter) : m_converter(std::move(converter)) {}

    bool Decode(std::string_view piece, bool last,
                const std::function<bool(std::u16string_view)>& sink) override {
        // The callback and the 64K-unit buffer are set up on the first call only.
        if (!m_toUnicodeReady) {
            UErrorCode status = U_ZERO_ERROR;
            ucnv_setToUCallBack(m_converter.get(), KeepBytes, nullptr, nullptr, nullptr, &status);
            m_units.resize(1 << 16);
            m_toUnicodeReady = true;
        }
        // In slices: ICU counts in 32 bits, and a file may be larger than that.
        const char* source = piece.data();
        const char* sourceEnd = source + piece.size();
        // An overflow means the buffer filled while input remained. The filled units go to the
        // sink, and the loop runs again from where `source` stopped. A conversion error, or a sink
        // that has seen enough, ends with false.
        for (bool more = true; more;) {
            UChar* target = m_units.data();
            UErrorCode status = U_ZERO_ERROR;
            ucnv_toUnicode(m_converter.get(), &target, m_units.data() + m_units.size(), &source,
                           sourceEnd, nullptr, last, &status);
            if (status == U_BUFFER_OVERFLOW_ERROR) {
                status = U_ZERO_ERROR;
            } else {
                more = false;
            }
            if (U_FAILURE(status) ||
                !sink(std::u16string_view(m_units.data(),
                                          static_cast<size_t>(target - m_units.data())))) {
                return false;
            }
        }
        return true;
    }

    bool Encode(std::u16string_view units, std::string& out) override {
        UErrorCode status = U_ZERO_ERROR;
        ucnv_setFromUCallBack(m_converter.get(), RestoreBytes, nullptr, nullptr, nullptr, &status);
        // Room for the longest byte form of every unit, plus slack; for example, 10 units at a
        // maximum of 2 bytes each give 36 bytes.
        out.resize(units.size() * static_cast<size_t>(ucnv_getMaxCharSize(m_converter.get())) + 16);
        const int32_t length =
            ucnv_fromUChars(m_converter.get(), out.data(), static_cast<int32_t>(out.size()),
                            units.data(), static_cast<int32_t>(units.size()), &status);
        if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) {
            return false;
        }
        out.resize(static_cast<size_t>(length));
        return true;
    }

private:
    Converter m_converter;
    std::vector<UChar> m_units;
    bool m_toUnicodeReady = false;
};

}  // namespace

std::unique_ptr<CCodePage> CCodePage::Open(const std::string& encoding) {
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open(encoding.c_str(), &status));
    if (U_FAILURE(status) || !converter) {
        return nullptr;
    }
    return std::make_unique<CIcuCodePage>(std::move(converter));
}
