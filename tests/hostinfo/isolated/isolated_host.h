// A test fixture that gives each case a host of its own: a fresh network and UTS namespace
// (loopback up, nothing else), an overlay over /etc without any issue, release or H3C version
// file, and a directory of fake commands first in PATH that record their calls. It refuses to
// run (skips) unless run_isolated.sh started the program in private namespaces.
#pragma once

#include <gtest/gtest.h>

#include <string>

class IsolatedHost : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs a shell command line; a fatal failure when it does not exit with 0.
  void Run(const std::string& command);
  // `ip` with the given arguments.
  void Ip(const std::string& arguments);
  // A veth pair; the peer never gets an address.
  void AddVeth(const std::string& name, const std::string& mac, const std::string& peer,
               const std::string& peer_mac);
  // An IPv4 address ("10.0.0.5/24") on `device`, under `label` when it is not empty.
  void AddAddress(const std::string& device, const std::string& cidr,
                  const std::string& label = "");

  void WriteEtcFile(const std::string& name, const std::string& text);
  // A command `name` that prints `output` (exit 0), or nothing with exit 127 when `output` is
  // empty, as a missing command looks through "2>/dev/null".
  void AddFakeCommand(const std::string& name, const std::string& output);
  // A command `name` that runs the real one.
  void AddRecordingCommand(const std::string& name);
  // How many times a fake or recording command has run.
  int CallCount(const std::string& name) const;

 private:
  void WriteScript(const std::string& name, const std::string& body);

  bool mounted_etc_ = false;
  std::string scratch_;
  std::string saved_path_;
  bool path_changed_ = false;
};
