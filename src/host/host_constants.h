// Fixed paths and texts of the service host, in one place.
#pragma once

namespace host {

inline constexpr char kProgramPath[] = "/opt/vuvuvavud/razuzirovoruza";
inline constexpr char kDaemonWorkingDirectory[] = "/opt/vuvuvavud/";
inline constexpr char kAutostartCommand[] = "/sbin/chkconfig --add servicekovrasafe";
inline constexpr char kAutostartDescription[] = "set autostart";
inline constexpr char kPidFileName[] = "/.razuzirovoruza.pid";
inline constexpr char kParentPidFileName[] = "/.razuzirovoruza.ppid";
inline constexpr char kUninstallArgument[] = "uninstall";

}  // namespace host
