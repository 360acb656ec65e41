/*
 * Gives one server's entry access by field name and answers which fields a table layout knows. An
 * entry keeps three fields as plain members and the others in a map; reading, writing and listing
 * go through the same split, so callers need only names. The layout lookups scan the base fields
 * or the option groups in order and compare names exactly, case included.
 */
#include "monitor/data/serverrecord.h"

namespace {

QString *memberFor(ServerRecord &record, const QString &name)
{
    if (name == QLatin1StringView(AddressField.name))
        return &record.IP;
    if (name == QLatin1StringView(EchoSwitchField.name))
        return &record.STAV;
    if (name == QLatin1StringView(SlowLimitField.name))
        return &record.SLOWMS;
    return nullptr;
}

}   // namespace

QString ServerRecord::value(const QString &name) const
{
    // The const_cast lets both accessors share one lookup; the pointer is only read from here.
    if (const QString *member = memberFor(const_cast<ServerRecord &>(*this), name))
        return *member;
    return m_others.value(name);
}

// An empty value removes the map entry, so m_others holds no empty strings and namesWithValues()
// can list its keys without looking at the values.
void ServerRecord::setValue(const QString &name, const QString &value)
{
    if (QString *member = memberFor(*this, name))
        *member = value;
    else if (value.isEmpty())
        m_others.remove(name);
    else
        m_others.insert(name, value);
}

std::vector<QString> ServerRecord::namesWithValues() const
{
    std::vector<QString> names;
    for (const RecordField &field : {AddressField, EchoSwitchField, SlowLimitField})
        if (!value(QLatin1StringView(field.name)).isEmpty())
            names.push_back(QString::fromLatin1(field.name));
    for (auto it = m_others.cbegin(); it != m_others.cend(); ++it)
        names.push_back(it.key());
    return names;
}

const RecordField *TableLayout::find(const QString &name) const
{
    for (const RecordField &field : base)
        if (name == QLatin1StringView(field.name))
            return &field;
    for (const auto &group : optionGroups)
        for (const RecordField &field : group)
            if (name == QLatin1StringView(field.name))
                return &field;
    return nullptr;
}

bool TableLayout::isBase(const QString &name) const
{
    for (const RecordField &field : base)
        if (name == QLatin1StringView(field.name))
            return true;
    return false;
}

int TableLayout::groupOf(const QString &name) const
{
    for (size_t at = 0; at < optionGroups.size(); ++at)
        for (const RecordField &field : optionGroups[at])
            if (name == QLatin1StringView(field.name))
                return int(at);
    return -1;
}

std::vector<RecordField> TableLayout::optionFields() const
{
    std::vector<RecordField> all;
    for (const auto &group : optionGroups)
        all.insert(all.end(), group.begin(), group.end());
    return all;
}
