#pragma once

#include "common/programerror.h"

// A report that could not be read, a file that could not be saved, a print job that failed.
class ViewerError : public ProgramError
{
    using ProgramError::ProgramError;
};
