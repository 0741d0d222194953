// The dBASE index library: every public header.
#pragma once

#include <tarvello/idxkit/cache_limit.h>
#include <tarvello/idxkit/date.h>
#include <tarvello/idxkit/dbf_header.h>
#include <tarvello/idxkit/fault.h>
#include <tarvello/idxkit/file.h>
#include <tarvello/idxkit/group.h>
#include <tarvello/idxkit/list.h>
#include <tarvello/idxkit/little_endian.h>
#include <tarvello/idxkit/mdx.h>
#include <tarvello/idxkit/ndx.h>
#include <tarvello/idxkit/ntx.h>
#include <tarvello/idxkit/ntx_check.h>
#include <tarvello/idxkit/results.h>
#include <tarvello/idxkit/seq.h>
#include <tarvello/idxkit/str.h>
