// SPDX-License-Identifier: MIT
#include "scorequantiser.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace morvane_dict {

namespace {

// Consecutive scores, in ascending order, that always share a code.
struct ScoreGroup {
  double first_score;  // the lowest score of the group
  double weight = 0;   // number of scores
  long double sum = 0;
  long double sum_of_squares = 0;
};

std::vector<ScoreGroup> group_scores(const std::vector<double> &sorted, double origin) {
  size_t distinct = 1;
  for (size_t i = 1; i < sorted.size(); ++i)
    distinct += sorted[i] != sorted[i - 1];
  // Too many distinct scores are pooled into bins of equal width.
  const double bin_width =
      distinct > kMaxScoreGroups ? (sorted.back() - sorted.front()) / kMaxScoreGroups : 0;
  const auto bin_of = [&](double score) {
    return std::floor((score - sorted.front()) / bin_width);
  };

  std::vector<ScoreGroup> groups;
  for (double score : sorted) {
    const bool same_group =
        !groups.empty() && (score == groups.back().first_score ||
                            (bin_width > 0 && bin_of(score) == bin_of(groups.back().first_score)));
    if (!same_group)
      groups.push_back(ScoreGroup{score});
    // Sums of the shifted scores keep the variance formula well conditioned.
    const long double shifted = score - origin;
    groups.back().weight += 1;
    groups.back().sum += shifted;
    groups.back().sum_of_squares += shifted * shifted;
  }
  return groups;
}

// Squared error of one code over the groups [begin, end), from prefix sums.
class GroupCost {
 public:
  explicit GroupCost(const std::vector<ScoreGroup> &groups)
      : weight_(groups.size() + 1), sum_(groups.size() + 1), squares_(groups.size() + 1) {
    for (size_t i = 0; i < groups.size(); ++i) {
      weight_[i + 1] = weight_[i] + groups[i].weight;
      sum_[i + 1] = sum_[i] + groups[i].sum;
      squares_[i + 1] = squares_[i] + groups[i].sum_of_squares;
    }
  }
  long double operator()(size_t begin, size_t end) const {
    const long double sum = sum_[end] - sum_[begin];
    const long double cost =
        squares_[end] - squares_[begin] - sum * sum / (weight_[end] - weight_[begin]);
    return std::max(cost, 0.0L);
  }
  long double mean(size_t begin, size_t end) const {
    return (sum_[end] - sum_[begin]) / (weight_[end] - weight_[begin]);
  }

 private:
  std::vector<long double> weight_, sum_, squares_;
};

// One layer of the programme: best[j] = min over i < j of previous[i] + cost(i, j),
// the optimal i recorded in split[j]. Optimal i grow with j, so each half of
// the j range searches only its side of the middle's optimum.
void solve_layer(const GroupCost &cost, const std::vector<long double> &previous, size_t j_begin,
                 size_t j_end, size_t i_begin, size_t i_end, std::vector<long double> *best,
                 std::vector<uint32_t> *split) {
  if (j_begin >= j_end)
    return;
  const size_t j = j_begin + (j_end - j_begin) / 2;
  long double best_cost = std::numeric_limits<long double>::infinity();
  size_t best_i = i_begin;
  for (size_t i = i_begin; i < std::min(j, i_end + 1); ++i) {
    const long double candidate = previous[i] + cost(i, j);
    if (candidate < best_cost) {
      best_cost = candidate;
      best_i = i;
    }
  }
  (*best)[j] = best_cost;
  (*split)[j] = static_cast<uint32_t>(best_i);
  solve_layer(cost, previous, j_begin, j, i_begin, best_i, best, split);
  solve_layer(cost, previous, j + 1, j_end, best_i, i_end, best, split);
}

// The group index where each of code_count codes begins, ascending, for the
// least total squared error.
std::vector<size_t> optimal_boundaries(const GroupCost &cost, size_t group_count,
                                       size_t code_count) {
  const long double infinity = std::numeric_limits<long double>::infinity();
  std::vector<long double> previous(group_count + 1, infinity);
  for (size_t j = 1; j <= group_count; ++j)
    previous[j] = cost(0, j);
  std::vector<std::vector<uint32_t>> splits(code_count);
  for (size_t k = 1; k < code_count; ++k) {
    // With k + 1 codes, the first j groups need j >= k + 1.
    std::vector<long double> best(group_count + 1, infinity);
    splits[k].assign(group_count + 1, 0);
    solve_layer(cost, previous, k + 1, group_count + 1, k, group_count - 1, &best, &splits[k]);
    previous.swap(best);
  }
  std::vector<size_t> starts(code_count);
  size_t end = group_count;
  for (size_t k = code_count; k-- > 1;) {
    end = splits[k][end];
    starts[k] = end;
  }
  starts[0] = 0;
  return starts;
}

}  // namespace

ScoreQuantisation quantise_scores(const std::vector<double> &scores, size_t max_codes) {
  std::vector<size_t> order(scores.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return scores[a] < scores[b]; });
  std::vector<double> sorted;
  sorted.reserve(scores.size());
  for (size_t index : order)
    sorted.push_back(scores[index]);

  const double origin = sorted.front();
  const std::vector<ScoreGroup> groups = group_scores(sorted, origin);
  const GroupCost cost(groups);
  const size_t code_count = std::min(max_codes, groups.size());
  std::vector<size_t> starts = optimal_boundaries(cost, groups.size(), code_count);
  starts.push_back(groups.size());

  ScoreQuantisation result;
  result.codes.assign(kScoreCodeCount, 0);
  result.code_of_score.assign(scores.size(), 0);
  std::vector<uint8_t> code_of_group(groups.size());
  for (size_t k = 0; k < code_count; ++k) {
    const long double mean = cost.mean(starts[k], starts[k + 1]) + origin;
    result.codes[k] = static_cast<uint16_t>(std::min(65535.0L, std::max(0.0L, mean)));
    std::fill(code_of_group.begin() + starts[k], code_of_group.begin() + starts[k + 1],
              static_cast<uint8_t>(k));
  }
  std::fill(result.codes.begin() + code_count, result.codes.end(), result.codes[code_count - 1]);
  result.worst_code = static_cast<uint8_t>(code_count - 1);

  double squared_error = 0;
  size_t group = 0;
  for (size_t rank = 0; rank < order.size(); ++rank) {
    while (group + 1 < groups.size() && sorted[rank] >= groups[group + 1].first_score)
      ++group;
    const uint8_t code = code_of_group[group];
    result.code_of_score[order[rank]] = code;
    const double error = sorted[rank] - result.codes[code];
    squared_error += error * error;
  }
  result.rms_error = std::sqrt(squared_error / static_cast<double>(scores.size()));
  return result;
}

}  // namespace morvane_dict
