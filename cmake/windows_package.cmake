# Windows packaging: see make windows.
