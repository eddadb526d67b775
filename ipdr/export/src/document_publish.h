// A document written under a temporary name in its folder until it is listed.
#pragma once

#include <string>

namespace ipdr::exporter {

// The document of one run. It is written under a temporary name beside its own name,
// synced, then published under its name (never over an existing file) and listed. Until
// then the temporary name links to it, which tells a later run that a document under its
// own name was never listed; a run that ends before the document is listed removes what it
// made.
class PendingDocument {
  public:
    PendingDocument() = default;
    ~PendingDocument();
    PendingDocument(const PendingDocument&) = delete;
    PendingDocument& operator=(const PendingDocument&) = delete;

    // Creates the empty temporary file for the document `path` with the mode a plain create
    // gives (a collector must read it); false (errno) when its folder cannot take it.
    [[nodiscard]] bool create(const std::string& path);
    // Where the document is written before it is published.
    const std::string& temporaryPath() const { return temporary_; }

    // Syncs the written document and makes it visible under its own name. false (errno,
    // EEXIST when a file of that name appeared meanwhile) when it cannot.
    [[nodiscard]] bool publish();
    // The document is listed: it stays, and its temporary name goes. false (errno) when
    // that name cannot be removed (the next run removes it).
    [[nodiscard]] bool keep();

  private:
    std::string path_;
    std::string temporary_;
    bool published_ = false;
    bool kept_ = false;
};

}  // namespace ipdr::exporter
