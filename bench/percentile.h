#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

// The p-th percentile (p from 0 to 1) of the samples by nearest rank: the smallest value that
// at least p of the samples do not exceed. 0 for no samples.
inline double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto rank = std::size_t(std::ceil(p * double(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}
