#pragma once

// Each window has one global instance variable (fmain, fmkategori, ...). It
// names the window while the window is in use and is nil otherwise. Every
// window lets go of it with ReleaseInstance when it is destroyed; a window
// that is freed when it closes lets go already as it closes, so the next
// press makes a new window at once.
template <typename Form>
void ReleaseInstance(Form *&instance, const Form *form)
{
    if (instance == form)
        instance = nullptr;
}
