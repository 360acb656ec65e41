#pragma once

#include <QByteArray>
#include <QtEndian>

// Reading the fields of a received packet: a byte, or a 16-bit word in network order.
namespace PacketBytes {

inline quint8 byteAt(const QByteArray &data, int offset)
{
    return quint8(data.at(offset));
}

inline quint16 word(const QByteArray &data, int offset)
{
    return qFromBigEndian<quint16>(data.constData() + offset);
}

}   // namespace PacketBytes
