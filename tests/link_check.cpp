// The program for the link checks of tests/CMakeLists.txt: it only has to
// link, with one folder's library taken whole.
int main()
{
    return 0;
}
