#pragma once

#include <QByteArray>
#include <QList>
#include <QRandomGenerator>

namespace lumora::test {

// Bytes that no compressor can shrink.
inline QByteArray randomBytes(qsizetype size, quint32 seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    random.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / qsizetype(sizeof(quint32)));
    for (qsizetype i = size - size % qsizetype(sizeof(quint32)); i < size; ++i)
        bytes[i] = char(random.bounded(256));
    return bytes;
}

// Program-like text that deflates well but not trivially, as answers and
// sources do: words in random order.
inline QByteArray textBytes(qsizetype size, quint32 seed) {
    static const QList<QByteArray> words{"int",  "main", "return", "答案",  "printf",  "while",
                                         "考试", "{",    "}",      "for",   "(i = 0;", "\n",
                                         "x++;", "学生", "0x1f",   "char*", "if",      "else"};
    QRandomGenerator random(seed);
    QByteArray text;
    text.reserve(size + 16);
    while (text.size() < size)
        text.append(words.at(random.bounded(words.size()))).append(' ');
    text.truncate(size);
    return text;
}

} // namespace lumora::test
