#pragma once

#include "programerror.h"

// A report folder or file that could not be made, read or written.
class ReportError : public ProgramError
{
    using ProgramError::ProgramError;
};
