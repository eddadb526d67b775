// The folders a run makes for a group before the capability file names it.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ipdr::exporter {

// Notes the folders a run makes for its group. Unless the capability file names the group
// by the end of the run, they go again (while they are empty: nothing but what the run made
// goes), so that a failed run never leaves a group folder that the capability file does not
// name.
class GroupUndo {
  public:
    explicit GroupUndo(std::string alias) : alias_(std::move(alias)) {}
    ~GroupUndo();
    GroupUndo(const GroupUndo&) = delete;
    GroupUndo& operator=(const GroupUndo&) = delete;

    void madeFolder(const std::string& path) { folders_.push_back(path); }
    // The capability file on disk names the group: its folders stay.
    void named() { named_ = true; }

  private:
    std::string alias_;
    bool named_ = false;
    std::vector<std::string> folders_;
};

}  // namespace ipdr::exporter
