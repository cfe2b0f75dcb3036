#pragma once

#include "Data/DataQuery.h"
#include "Data/IndexRange.h"

#include <ostream>

namespace vesk {

// One planned request of the page cache: the query for a run of pages, the
// pages, and the cache generation it was planned under.
struct DataPageRequest {
    DataQuery query;
    IndexRange pages;
    qint64 generation = 0;

    friend bool operator==(const DataPageRequest &, const DataPageRequest &) = default;
    friend void PrintTo(const DataPageRequest &request, std::ostream *os)
    {
        *os << "DataPageRequest{pages ";
        PrintTo(request.pages, os);
        *os << ", generation " << request.generation << ", ";
        PrintTo(request.query, os);
        *os << "}";
    }
};

} // namespace vesk
