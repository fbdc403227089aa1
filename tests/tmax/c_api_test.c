/*
 * The client library's C API used from plain C, as the desktop program uses it: read the
 * environment, fill a FIELD buffer, call a service of the test host, read the reply.
 * Usage: c_api_test PATH-OF-moxe-testhost. Starts the host in a temporary root on a free
 * loopback port and stops it again. Exit 0 when every check holds.
 */
#define _POSIX_C_SOURCE 200809L
#include "tmax/tmax.h"

#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

/* The spawned host gets this environment, so it inherits the MOXE_ROOT set below. */
extern char** environ;

/* Each failed CHECK adds one. main returns 1 when this is nonzero after the host has been stopped. */
static int failures = 0;

/* A failing check is printed and counted, and the program goes on. Later checks still run and the
   host is still stopped. */
#define CHECK(cond)                                                                                \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);               \
            ++failures;                                                                            \
        }                                                                                          \
    } while (0)

/* Passes length 0, which is how every text put in this program stores a NUL-terminated string. */
static int put_text(char* buf, const char* name, const char* value) {
    return fbput((FBUF*)buf, Fldid(name), value, 0);
}

/* Returns the nth occurrence (counted from 0) of the field as text, or NULL when there is no such
   occurrence. */
static const char* get(char* buf, const char* name, int nth) {
    return fbgetvals((FBUF*)buf, Fldid(name), nth);
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: c_api_test PATH-OF-moxe-testhost\n");
        return 2;
    }
    /* mkdtemp replaces the XXXXXX in place, so afterwards root names the created directory. */
    char root[] = "/tmp/moxe-capi-XXXXXX";
    if (mkdtemp(root) == NULL) {
        perror("mkdtemp");
        return 1;
    }
    /* Set before the spawn so the host (started with --write-env) and this process's tmaxreadenv
       work under the same temporary root. */
    setenv("MOXE_ROOT", root, 1);
    char log[256];
    snprintf(log, sizeof log, "%s/host.log", root);

    /* The host's standard output comes back through this pipe. Its first line tells whether it
       started. */
    int out[2];
    if (pipe(out) != 0) {
        perror("pipe");
        return 1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    /* The child writes to the pipe's write end as its stdout and does not keep the read end. */
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    /* --port 0 lets the host pick a free port instead of a fixed one. */
    char* host_argv[] = {argv[1], "--port", "0", "--write-env", "--log", log, NULL};
    pid_t host;
    const int spawned = posix_spawn(&host, argv[1], &actions, NULL, host_argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        perror("posix_spawn");
        return 1;
    }
    /* Without closing the parent's copy of the write end, fgets would block forever if the host
       exited before printing anything. With it closed, fgets sees end of file. */
    close(out[1]);
    FILE* lines = fdopen(out[0], "r");
    char line[256] = "";
    /* The 13 is the length of "listening on ", the prefix the host prints once it is ready for
       calls. */
    if (fgets(line, sizeof line, lines) == NULL || strncmp(line, "listening on ", 13) != 0) {
        fprintf(stderr, "the test host did not start\n");
        kill(host, SIGKILL);
        return 1;
    }

    /* The compound literals give tpcall a writable reply pointer and length. The call comes before
       any tmaxreadenv, so it must fail with TPEPROTO. */
    CHECK(tpcall("ECHO", NULL, 0, &(char*){NULL}, &(long){0}, TPNOTRAN) == -1);
    CHECK(gettperrno() == TPEPROTO); /* no environment read yet */
    /* The file exists but has no such label, which is reported as TPENOENT rather than a bad
       argument. */
    CHECK(tmaxreadenv("C:\\WINDOWS\\system32\\tmax.env", "NO_SUCH_LABEL") < 0);
    CHECK(gettperrno() == TPENOENT);
    CHECK(tmaxreadenv("C:\\WINDOWS\\system32\\tmax.env", "DELM_MOXEPRJ") >= 0);

    char* buf = tpalloc("FIELD", NULL, 1024);
    CHECK(buf != NULL);
    CHECK(fbget_fbsize((FBUF*)buf) == 1024);
    CHECK(put_text(buf, "INF002", "7059") >= 0);
    CHECK(put_text(buf, "INF002", "name") >= 0);
    CHECK(put_text(buf, "INF002", "DELM") >= 0);
    CHECK(put_text(buf, "INF003", "ECHO") >= 0);
    CHECK(put_text(buf, "INF001", "S01") >= 0);
    int number = -42;
    /* An integer field is given as the address of an int with length 0. The echo below returns it
       as the text "-42". */
    CHECK(fbput((FBUF*)buf, Fldid("INT001"), (char*)&number, 0) >= 0);
    /* Only known prefixes give a field id, so this name yields BADFLDID. */
    CHECK(Fldid("XYZ001") == BADFLDID);

    long len = 0;
    /* On success the reply replaces buf, and len receives the reply's size. */
    CHECK(tpcall("ECHO", buf, 0, &buf, &len, TPNOTRAN) >= 0);
    CHECK(len > 0);
    /* Index 2 is the third INF002 put, "DELM". Index 3 is past the three occurrences, so it gives
       NULL. */
    const char* v = get(buf, "INF002", 2);
    CHECK(v != NULL && strcmp(v, "DELM") == 0);
    v = get(buf, "INT001", 0);
    CHECK(v != NULL && strcmp(v, "-42") == 0);
    CHECK(get(buf, "INF002", 3) == NULL);

    /* A failed service still delivers its reply buffer. */
    CHECK(fbinit((FBUF*)buf, (FLDLEN)fbget_fbsize((FBUF*)buf)) >= 0);
    /* The buffer was emptied by the fbinit above while keeping its 1024-byte budget. The same five
       header puts that succeeded before are made again, this time naming FAIL. */
    put_text(buf, "INF002", "7059");
    put_text(buf, "INF002", "name");
    put_text(buf, "INF002", "DELM");
    put_text(buf, "INF003", "FAIL");
    put_text(buf, "INF001", "S01");
    /* The call reports failure, yet buf now holds the service's reply with its INF012 field. */
    CHECK(tpcall("FAIL", buf, 0, &buf, &len, TPNOTRAN) == -1);
    CHECK(gettperrno() == TPESVCFAIL);
    CHECK(get(buf, "INF012", 0) != NULL);
    CHECK(tpstrerror(gettperrno()) != NULL);

    tpfree(buf);
    /* Closes this process's connection before the host is told to stop. */
    CHECK(tpend() == 0);

    /* SIGTERM asks the host for an orderly stop. Its exit status must then be 0. */
    kill(host, SIGTERM);
    int status = 0;
    waitpid(host, &status, 0);
    CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    fclose(lines);
    char cmd[300];
    /* The directory name is the one mkdtemp produced, quoted for the shell. */
    snprintf(cmd, sizeof cmd, "rm -rf '%s'", root);
    if (system(cmd) != 0) {
        fprintf(stderr, "could not remove %s\n", root);
    }
    if (failures != 0) {
        fprintf(stderr, "%d checks failed\n", failures);
        return 1;
    }
    printf("all checks passed\n");
    return 0;
}
