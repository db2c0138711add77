#pragma once

class QCoreApplication;

// Whether the calling thread is the application's. Asked at every change of a
// stored object, so the answer is read from the thread's own register rather
// than from QThread::currentThread()'s thread-local lookup: the application
// thread's native ID is kept once that thread has been told apart the general way.
class QBApplicationThread {
public:
    static bool isCurrent(const QCoreApplication& application);
};
