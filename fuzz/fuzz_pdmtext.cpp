// Fuzz target for the model-file form detection and the text-form readers: the
// input becomes the content of a model file, which is then detected and read.
// Any bytes must be read without a crash, a hang or memory errors.
#include "import/datatypes.h"
#include "import/pdmtext.h"

#include <QTemporaryFile>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // One file for the whole run, rewritten with every input.
    static QTemporaryFile *file = [] {
        auto *f = new QTemporaryFile;
        if (!f->open())
            std::abort();
        return f;
    }();
    if (!file->resize(0) || !file->seek(0)
        || file->write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size) || !file->flush())
        std::abort();
    const QString path = file->fileName();

    const FormatInfo info = detectFormat(path);
    (void)versionNumber(info.version);

    ModelBuffer buf;
    (void)readTextTables(path, buf);
    (void)readTextColumns(path, buf);
    for (const columnRec &c : buf.columns) {
        (void)baseDataType(c.dataType.toUpper());
        (void)precisionText(c.dataType);
        (void)numberPrecision(c.dataType);
    }
    return 0;
}
