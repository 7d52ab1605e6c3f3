// The program of the link checks (tolkara_link_check in the top
// CMakeLists.txt): it only has to link, with one folder's library taken
// whole and only the libraries below it beside it.
int main()
{
    return 0;
}
