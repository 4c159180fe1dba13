// Fuzz target: the XML model reader over arbitrary bytes.
#include "import/pdmxml.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ModelBuffer buf;
    readXmlModelBytes(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)), buf, true);
    return 0;
}
