// The settings-file reader and writer: whatever the reader accepts, the
// writer turns into the project's file format, and that text reads back as
// the same value and writes again as the same bytes.

#include "core/settings_json.h"
#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<QJsonValue> value = core::parse_settings_json(text);
    if (!value) {
        return 0;
    }
    const QByteArray written = core::write_settings_json(*value);
    // Printable ASCII only (DEL included): every other character is escaped,
    // so the file holds no line break of its own either.
    for (const char c : written) {
        FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) <= 0x7F);
    }
    const std::optional<QJsonValue> again = core::parse_settings_json(written);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(*again == *value);
    FUZZ_CHECK(core::write_settings_json(*again) == written);
    return 0;
}
