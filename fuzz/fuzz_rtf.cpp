// Feeds arbitrary bytes to the rich-text reader: it must end, never crash, and whatever
// text it finds must come back unchanged through the writer and the reader.
#include "viewer/rtfreader.h"
#include "viewer/rtfwriter.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = RtfReader::read(bytes);
    if (RtfReader::read(RtfWriter::write(text)) != text)
        std::abort();
    return 0;
}
