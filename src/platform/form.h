#pragma once

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <functional>

#include <QMdiSubWindow>

namespace platform {

// Base of every window of the program. It gives the single-instance life of a desktop form (loaded
// on first use, unloaded when closed), placement in twips, modal showing, and the handler families
// each window switches on: the caption to the status bar on activation, and user activity (key
// press with key preview, mouse move over the window's own background) to the idle counter.
class Form : public QDialog
{
    Q_OBJECT
public:
    enum Family {
        NoFamily = 0,
        ShowActiveWindow = 1,
        ResetIdleOnKeyPress = 2,
        ResetIdleOnMouseMove = 4,
        ResetIdleTimer = ResetIdleOnKeyPress | ResetIdleOnMouseMove,
    };
    // A child lives in the main window's MDI area; a free window is a top-level window.
    enum class Kind { Child, Free };

    explicit Form(QWidget *parent = nullptr);
    ~Form() override;

    Kind kind() const { return m_kind; }
    int families() const { return m_families; }

    // The widget that is moved, raised and closed: the MDI sub-window of a child, else the form.
    QWidget *frame() const;
    QMdiSubWindow *subWindow() const { return m_sub; }

    // Shows the loaded form not modal (a child as MDI sub-window) and brings it to the front.
    void showForm();
    // Shows the form modal and returns when it closes or hides; result as QDialog::exec.
    int showModal();
    // Closes the form the way the user's close box does; true when it closed.
    bool unloadForm();
    // Closed already, though a wait (ModalWait) may hold the window still: what a handler that
    // waited asks, and it stops when so.
    bool wasClosed() const { return m_closing; }
    // The same of any window: a form closed, or a widget gone.
    static bool wasClosed(const QWidget *window);

    // Placement in twips; for a child the position is inside the MDI area. The window is kept
    // inside the room it may take (see keepInside).
    void moveTwips(int left, int top);
    QRect geometryTwips() const;
    // Size of the inner (client) area.
    void setClientSizeTwips(int width, int height, bool fixed = true);

    // A fixed frame for a child: title bar and close box, no minimise or maximise button. Asked
    // for before the window goes into the desktop, the frame is made so at once; changing an
    // open frame's kind makes it again.
    void setFixedFrame();
    // Places the window at the main window's Left + dx, Top + dy (twips).
    void placeFromMain(int dx, int dy);

    // The part of the desktop the window may take, in its frame's coordinates: for a child the
    // MDI area, for a free window the screen's available area.
    QRect room() const;
    // Moves the frame the least that puts it inside its room; a frame larger than the room is made
    // smaller where its minimum size allows, else starts at the room's top left.
    void keepInside();

    // The main window's outer geometry in twips (Left, Top, Width, Height) at this moment.
    static QRect mainTwips();

    // Session hooks set by the main window; the platform knows nothing of what they do.
    static void setActivationHook(std::function<void(const QString &caption)> hook);
    static void setActivityHook(std::function<void()> hook);
    static void reportActivity();

    // Per-control handlers, the equivalent of a control's GotFocus and LostFocus events; a
    // control given several runs them in the order given. A destroyed control's handlers go
    // with it.
    void whenFocused(QWidget *control, std::function<void()> handler);
    void whenLeft(QWidget *control, std::function<void()> handler);

    // Typed work that the window's own Save has not stored yet: the program's close box asks
    // before it is lost. None unless the window says so.
    virtual bool holdsUnsavedWork() const { return false; }

    // Runs the form's load (once); the registry calls it.
    void runLoad();
    bool isLoadedRun() const { return m_loadRan; }

signals:
    void unloaded();

protected:
    void setKind(Kind kind) { m_kind = kind; }
    void setFamilies(int families);

    // The window's own handlers, named as the program's windows name them.
    virtual void Form_Load() {}
    virtual void Form_Activate() {}
    // Return true to cancel the close.
    virtual bool Form_QueryUnload() { return false; }
    virtual void Form_Unload() {}

    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    friend class Forms;
    void activated();
    void watchChildren();
    // Key preview over a control and everything inside it, now and as children come.
    void watch(QObject *object);
    void forgetControl(QObject *control);
    void attachSubWindow(QMdiSubWindow *sub);
    // The flags of the frame the window asked for; none for the desktop's usual frame.
    Qt::WindowFlags frameFlags() const;

    Kind m_kind = Kind::Free;
    int m_families = NoFamily;
    QPointer<QMdiSubWindow> m_sub;
    bool m_fixedFrame = false;
    bool m_loadRan = false;
    bool m_closing = false;
    bool m_childrenWatched = false;
    QHash<QObject *, std::function<void()>> m_focusIn;
    QHash<QObject *, std::function<void()>> m_focusOut;
};

} // namespace platform
