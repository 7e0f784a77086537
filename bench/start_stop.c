/* start_stop: how long quenlo takes from exec to accepting on port 8080, and from SIGTERM to
 * exit with nothing open, over RUNS runs. Loopback only.
 *
 *   start_stop QUENLO RUNS
 *
 * Each run forks and execs QUENLO (standard output to /dev/null), tries to connect to
 * 127.0.0.1:8080 every 100 us until a connection is accepted (that connection is closed at
 * once), sends SIGTERM and waits for the exit. Prints p50, p90 and max of both, in ms. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int accepts(void) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in a = {.sin_family = AF_INET, .sin_port = htons(8080)};
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int ok = connect(fd, (struct sockaddr*)&a, sizeof a) == 0;
  close(fd);
  return ok;
}

static int by_value(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return x < y ? -1 : x > y;
}

static void report(const char* what, double* v, int n) {
  qsort(v, n, sizeof *v, by_value);
  printf("%-22s p50 %7.2f ms  p90 %7.2f ms  max %7.2f ms  (%d runs)\n", what, v[n / 2],
         v[n * 9 / 10], v[n - 1], n);
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: start_stop QUENLO RUNS\n");
    return 2;
  }
  int runs = atoi(argv[2]);
  if (runs < 1 || runs > 1000) return 2;
  double* start = calloc(runs, sizeof *start);
  double* stop = calloc(runs, sizeof *stop);
  for (int i = 0; i < runs; ++i) {
    if (accepts()) {
      fprintf(stderr, "port 8080 is already taken\n");
      return 1;
    }
    double t0 = now_ms();
    pid_t pid = fork();
    if (pid == 0) {
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      execl(argv[1], argv[1], (char*)NULL);
      _exit(127);
    }
    int up = 0;
    while (now_ms() - t0 < 10000) {  // bounded: 10 s
      if ((up = accepts())) break;
      usleep(100);
    }
    double t1 = now_ms();
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    double t2 = now_ms();
    if (!up || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      fprintf(stderr, "run %d: %s, status %d\n", i, up ? "listened" : "never listened", status);
      return 1;
    }
    start[i] = t1 - t0;
    stop[i] = t2 - t1;
  }
  report("exec to accepting", start, runs);
  report("SIGTERM to exit", stop, runs);
  return 0;
}
