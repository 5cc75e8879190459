// The lookup indexes of the construction.  Each one answers a question that
// a walk of a list or table would answer, in the same way, but without
// looking at the entries that cannot match.
#ifndef KESTRO_SUPPORT_INDEX_HPP
#define KESTRO_SUPPORT_INDEX_HPP

#include "check.hpp"
#include "digest_index.hpp"
#include "groups.hpp"
#include "open_table.hpp"

#endif
