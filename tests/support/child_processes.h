// Work run in several processes at once, for tests of what must hold across
// processes (POSIX only): each child writes lines to one shared pipe, and the
// test gets every line once all children have ended.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

// Forks count children that run work(channel) at once, each ending with
// status 0 when work returns; work ends the process itself with another
// status to report a failure. A write of up to PIPE_BUF bytes reaches the
// pipe whole, so one write per line keeps lines apart. Answers the lines
// without their ends, and fails the test for each child that ended otherwise.
template <class Work>
std::vector<std::string> LinesFromChildren(int count, Work&& work) {
    std::vector<std::string> lines;
    int channel[2];
    if (pipe(channel) != 0) {
        ADD_FAILURE() << "no pipe";
        return lines;
    }
    std::vector<pid_t> children;
    for (int i = 0; i < count; ++i) {
        const pid_t child = fork();
        if (child < 0) {
            ADD_FAILURE() << "fork failed";
            break;
        }
        if (child == 0) {
            close(channel[0]);
            work(channel[1]);
            _exit(0);
        }
        children.push_back(child);
    }
    close(channel[1]);
    std::string received;
    char chunk[4096];
    for (ssize_t n; (n = read(channel[0], chunk, sizeof chunk)) > 0;) received.append(chunk, n);
    close(channel[0]);
    for (const pid_t child : children) {
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    for (size_t start = 0, end; (end = received.find('\n', start)) != std::string::npos;
         start = end + 1) {
        lines.push_back(received.substr(start, end - start));
    }
    return lines;
}
