#pragma once

#include "common/programerror.h"

// An error of the server table: the file cannot be created, opened or read, it is not a
// table we can use, or an operation does not fit the table's state.
class TableError : public ProgramError
{
    using ProgramError::ProgramError;
};
