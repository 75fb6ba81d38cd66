// The wait notice.
#include "main/frm_msg.h"

#include "main/run_state.h"
#include "module/smooth.h"

#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace app {

// Frameless, so the only outline is the one RoundFormCorners cuts; modeless, so the main window's
// event loop keeps running while the run winds down behind it.
frmMsg::frmMsg(RunState& state, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , m_state(state)
{
    setObjectName(QStringLiteral("frmMsg"));
    setWindowTitle(QStringLiteral("Please Wait..."));
    setModal(false);

    auto* title = new QLabel(QStringLiteral("Please Wait..."), this);
    QFont bold = title->font();
    bold.setBold(true);
    // The title is 1.3 times the label's default size: a 9 pt default gives 11.7 pt.
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    title->setFont(bold);
    auto* text = new QLabel(QStringLiteral("Please wait until all working threads finish."), this);
    auto* caption = new QLabel(QStringLiteral("Working Threads:"), this);
    lblWorkingThreads = new QLabel(QStringLiteral("0"), this);
    lblWorkingThreads->setObjectName(QStringLiteral("lblWorkingThreads"));
    cmdAbort = new QPushButton(QStringLiteral("Abort"), this);
    cmdAbort->setObjectName(QStringLiteral("cmdAbort"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 18);
    layout->addWidget(title);
    layout->addWidget(text);
    auto* row = new QHBoxLayout;
    row->addWidget(caption);
    row->addWidget(lblWorkingThreads);
    row->addStretch();
    row->addWidget(cmdAbort);
    layout->addLayout(row);

    connect(cmdAbort, &QPushButton::clicked, this, &frmMsg::cmdAbort_Click);
    // At least 360 x 120, even when the labels ask for less.
    resize(sizeHint().expandedTo(QSize(360, 120)));
}

void frmMsg::setWorkingThreads(int count)
{
    lblWorkingThreads->setText(QString::number(count));
}

void frmMsg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Applied on each show and each resize, since the window's size can change after its first
    // showing.
    RoundFormCorners(this, 20);
}

void frmMsg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    RoundFormCorners(this, 20);
}

void frmMsg::cmdAbort_Click()
{
    m_state.AbortRequested = true;
    close();
}

void frmMsg::reject()
{
    // Esc hides the dialog through reject without a close event, so the flag has to be set here as
    // well.
    m_state.AbortRequested = true;
    QDialog::reject();
}

void frmMsg::closeEvent(QCloseEvent* event)
{
    m_state.AbortRequested = true;
    QDialog::closeEvent(event);
}

} // namespace app
