// Records the Qt log messages of one scope (warnings and above by default), for tests that check
// a failure says why.
#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Installs a Qt message handler for the object's lifetime that appends each message of the chosen
// rank or above to one list shared by the whole process, and puts the previous handler back when
// destroyed. The threshold and the list are static state behind one mutex, so two captures alive
// at once share them; constructing one clears the list.
class LogCapture {
public:
    explicit LogCapture(QtMsgType lowest = QtWarningMsg)
    {
        QMutexLocker lock(&mutex());
        state().lowest = lowest;
        state().lines.clear();
        m_previous = qInstallMessageHandler(&record);
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const
    {
        QMutexLocker lock(&mutex());
        return state().lines;
    }
    QString text() const { return lines().join(QLatin1Char('\n')); }

private:
    struct State {
        QtMsgType lowest = QtWarningMsg;
        QStringList lines;
    };
    static State& state()
    {
        static State s;
        return s;
    }
    static QMutex& mutex()
    {
        static QMutex m;
        return m;
    }
    // Orders the message types so that a threshold can compare them; a type outside the switch
    // counts as debug.
    static int rank(QtMsgType t)
    {
        switch (t) {
        case QtDebugMsg:
            return 0;
        case QtInfoMsg:
            return 1;
        case QtWarningMsg:
            return 2;
        case QtCriticalMsg:
            return 3;
        case QtFatalMsg:
            return 4;
        }
        return 0;
    }
    // While the capture lasts, messages are only recorded, not passed on to the previous handler.
    static void record(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        QMutexLocker lock(&mutex());
        if (rank(type) >= rank(state().lowest)) state().lines.append(message);
    }
    QtMessageHandler m_previous = nullptr;
};
