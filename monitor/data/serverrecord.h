#pragma once

#include <QLatin1StringView>
#include <QMap>
#include <QString>

#include <vector>

// A field of the table: its name (at most 10 characters, the format's limit) and its width in
// bytes of the table's code page.
struct RecordField
{
    const char *name = nullptr;
    int width = 0;
};

// The fields of an entry that belong to no service check.
inline constexpr RecordField AddressField{"IP", 40};
inline constexpr RecordField EchoSwitchField{"STAV", 1};
inline constexpr RecordField SlowLimitField{"SLOWMS", 5};

// One server's entry as it was stored when it was read: what a walk checks, whatever the page
// does to the table meanwhile. Every field the table has is kept by its name, those this
// version does not know included, so that an entry goes back as it came.
class ServerRecord
{
public:
    QString IP;   // the address or name
    QString STAV;   // the echo's switch
    // The echo round trip in ms above which this server's answer counts as slow; empty: the
    // limit of all servers.
    QString SLOWMS;

    // A switch is off only when it holds exactly "N".
    static bool on(const QString &field) { return field != QLatin1String("N"); }

    // A field by its name in the table (upper case); empty when the entry has none.
    QString value(const QString &name) const;
    void setValue(const QString &name, const QString &value);
    // The names of the fields that hold a value, IP, STAV and SLOWMS included.
    std::vector<QString> namesWithValues() const;

private:
    QMap<QString, QString> m_others;   // by name: the checks' fields and any this version does not know
};

// Which fields a table has: those of every table, in file order, and the groups appended to a
// table when a value is first set in one of them, each group whole and in its order.
struct TableLayout
{
    std::vector<RecordField> base;
    std::vector<std::vector<RecordField>> optionGroups;

    // The field of that name in the layout; nullptr when this version does not know it.
    const RecordField *find(const QString &name) const;
    bool isBase(const QString &name) const;
    // The group that holds the field; -1 for a base field or one not known.
    int groupOf(const QString &name) const;
    // Every option field, the groups one after the other.
    std::vector<RecordField> optionFields() const;
};
