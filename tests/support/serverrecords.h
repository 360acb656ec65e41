#pragma once

#include "monitor/checks/checktable.h"
#include "monitor/data/serverrecord.h"

#include <QString>

#include <algorithm>
#include <initializer_list>

// An entry with the fields every table has, in file order (IP, STAV, HTTP, FTP, FTPNAME, ...).
inline ServerRecord recordOf(std::initializer_list<QString> base)
{
    ServerRecord record;
    auto value = base.begin();
    for (const RecordField &field : CheckTable::layout().base) {
        if (value == base.end())
            break;
        record.setValue(QString::fromLatin1(field.name), *value++);
    }
    return record;
}

// Whether the entry holds a value in any option field of the checks' layout.
inline bool hasOptions(const ServerRecord &record)
{
    const std::vector<RecordField> options = CheckTable::layout().optionFields();
    return std::any_of(options.begin(), options.end(), [&record](const RecordField &f) {
        return !record.value(QString::fromLatin1(f.name)).isEmpty();
    });
}
