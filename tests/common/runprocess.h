#pragma once

// Starting programs from a test: see platform/process.h.

#include "platform/process.h"
