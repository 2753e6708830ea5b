/* First process of a sandbox's PID namespace. Runs the given command, reaps every process that
 * ends inside the namespace (orphaned daemons are re-parented here), and appends one line per
 * reaped process to /mnt/state/exits.log: "<pid> exit <code>" or "<pid> signal <number>", so
 * scenarios can check how a daemon ended. Ends with the command's own status. */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

static void record(pid_t pid, int status) {
  FILE* log = fopen("/mnt/state/exits.log", "a");
  if (log == NULL) return;
  if (WIFEXITED(status))
    fprintf(log, "%ld exit %d\n", (long)pid, WEXITSTATUS(status));
  else if (WIFSIGNALED(status))
    fprintf(log, "%ld signal %d\n", (long)pid, WTERMSIG(status));
  fclose(log);
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: sandbox_init COMMAND [ARGS...]\n");
    return 2;
  }
  pid_t command = fork();
  if (command < 0) return 2;
  if (command == 0) {
    execvp(argv[1], argv + 1);
    perror("sandbox_init: exec");
    _exit(127);
  }
  for (;;) {
    int status = 0;
    pid_t pid = waitpid(-1, &status, 0);
    if (pid < 0) {
      if (errno == EINTR) continue;
      return 2;
    }
    if (pid == command) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    record(pid, status);
  }
}
