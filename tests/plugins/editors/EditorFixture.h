// The editors' tests' fixture: the host harness with no plug-in, on whose
// temporary database the tests write the rows the editors read.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/host/HostHarness.h"

namespace editors_test {

constexpr const char* kPanel = "0A0000000001";
constexpr const char* kOtherPanel = "0A0000000002";

inline THostHarnessOptions BareOptions() {
  THostHarnessOptions options;
  options.Types = {};
  options.Sql = {};
  return options;
}

class EditorTest : public ::testing::Test {
 protected:
  EditorTest() : harness(BareOptions()) {}
  void SetUp() override { ASSERT_TRUE(harness.Ready()); }

  // A device row of plant 1 (or `plant`).
  void AddDevice(const std::string& id, const std::string& programId, const std::string& state,
                 const std::string& description = "", int plant = 1) {
    harness.Execute(
        "INSERT INTO Dispositivi (ImpCodice, DspNeuronId, DspProgramId, DspStato, DspDescrizione) "
        "VALUES (:p, :i, :t, :s, :d)",
        {std::to_string(plant), id, programId, state, description});
  }

  // The rows of a query of the test's own, each row's columns joined by "|".
  std::vector<std::string> Rows(const std::string& sql, const std::vector<std::string>& params = {}) {
    std::vector<std::string> rows;
    const std::string count = harness.Scalar("SELECT COUNT(*) FROM (" + sql + ")", params);
    for (int i = 0; i < std::stoi(count); ++i)
      rows.push_back(harness.Scalar(sql + " LIMIT 1 OFFSET " + std::to_string(i), params));
    return rows;
  }

  THostHarness harness;
};

}  // namespace editors_test
