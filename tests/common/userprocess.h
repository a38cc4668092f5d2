#pragma once

// Runs the CLI as an unprivileged user, for the rows where permissions matter: for root every
// file can be read and written. POSIX only: RunAsUser and GiveAway live in
// platform/posix/process.h; a test that uses them is skipped elsewhere.

#include "appfixture.h"
#include "platform/process.h"
