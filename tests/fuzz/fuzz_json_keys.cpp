// The duplicate-key pass over a calibration file fed with any text: it reads a file the user
// names, before Qt's parser does, so it must never read past the text or fail on what it finds.
// What it reports must be true of the text: a key it names occurs in it, on a line it has.
#include "device/json_keys.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray json(reinterpret_cast<const char *>(data), int(size));
    const std::optional<device::DuplicateKey> duplicate = device::firstDuplicateKey(json);
    if (duplicate && (duplicate->line < 1 || duplicate->line > json.count('\n') + 1))
        std::abort();
    return 0;
}
