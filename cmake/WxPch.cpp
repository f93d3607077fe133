// The one source of the targets that precompile <wx/wx.h> for the others.
int main() { return 0; }
