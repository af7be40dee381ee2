#pragma once
#include <QByteArray>
#include <QString>

#include <optional>

namespace device {

// A key that one object of a JSON document holds twice, and the line of its second occurrence.
struct DuplicateKey
{
    QString key;
    int line = 0;
};

// The first key that an object of `json` repeats. QJsonDocument keeps the last of them without a
// word, so a file saying `"value": 50, "value": 100` would be read as saying 100. nullopt when no
// object repeats a key, and for text that is no JSON, which the parser then names.
std::optional<DuplicateKey> firstDuplicateKey(const QByteArray &json);

} // namespace device
