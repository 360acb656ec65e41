#pragma once

#include "common/programerror.h"

// A failed write of the settings store or of the recipients file.
class StoreError : public ProgramError
{
    using ProgramError::ProgramError;
};
