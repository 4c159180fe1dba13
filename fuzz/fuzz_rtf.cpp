// libFuzzer target for the RTF-to-HTML converter: any bytes must convert
// without reading outside the input, crashing or hanging, in both entries.
#include "common/RtfToHtmUnit.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Raw data without a copy: a read past the end lands outside the fuzzer's buffer.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data),
                                                     static_cast<qsizetype>(size));
    const QByteArray html = rtfToHtmlBytes(bytes);
    // Anything that does not start with '{' is not RTF and gives nothing.
    if ((bytes.isEmpty() || bytes.front() != '{') && !html.isEmpty())
        std::abort();
    rtfToHtml(QString::fromUtf8(bytes));
    return 0;
}
