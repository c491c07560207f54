// A pipe that a thread fills with a text in small pieces, pausing after each, so that a reader
// of the other end waits again and again: with support::TimerSignals, signals find its reads
// waiting.
//
//     support::FedPipe pipe(text, 97);          // pieces of 97 bytes
//     ... read pipe.reader() (a FILE) to its end ...
//
// The thread closes its end after the last piece. The destructor closes the reading end (a
// thread still writing then fails instead of raising SIGPIPE) and waits for the thread.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace support
{

class FedPipe
{
public:
    explicit FedPipe(std::string text, size_t piece = 4096) : myText(std::move(text))
    {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
        {
            ADD_FAILURE() << "no pipe";
            return;
        }
        myReader = fdopen(ends[0], "rb");
        EXPECT_NE(myReader, nullptr);
        myWriter = std::thread([this, end = ends[1], piece] { feed(end, piece); });
    }

    ~FedPipe()
    {
        if (myReader)
            std::fclose(myReader);
        if (myWriter.joinable())
            myWriter.join();
    }

    FedPipe(const FedPipe&) = delete;
    FedPipe& operator=(const FedPipe&) = delete;

    FILE* reader() const { return myReader; }

private:
    void feed(int end, size_t piece)
    {
        // A SIGPIPE raised here stays pending on this thread and ends with it.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        for (size_t at = 0; at < myText.size(); at += piece)
        {
            if (write(end, myText.data() + at, std::min(piece, myText.size() - at)) <= 0)
                break;
            usleep(200);
        }
        close(end);
    }

    std::string myText;
    FILE* myReader = nullptr;
    std::thread myWriter;
};

} // namespace support
